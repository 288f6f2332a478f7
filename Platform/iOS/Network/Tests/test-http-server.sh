#!/bin/bash
# korva-test-http-server end to end: it prints its port, answers a request with its scripted response, writes the
# request to the folder and exits after its time limit. Usage: test-http-server.sh <korva-test-http-server>
set -euo pipefail
server=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/requests"
"$server" --requests "$work/requests" --seconds 2 --status 201 --body stored > "$work/out" &
pid=$!
for _ in $(seq 100); do grep -q '^port ' "$work/out" && break; sleep 0.05; done
port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$work/out")
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'POST /v1/events?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello' >&3
answer=$(cat <&3)
exec 3<&-
wait "$pid"
grep -q '^HTTP/1.1 201 ' <<< "$answer" || { echo "unexpected answer: $answer" >&2; exit 1; }
[[ "$answer" == *$'\r\n\r\nstored' ]] || { echo "unexpected body: $answer" >&2; exit 1; }
[ "$(ls "$work/requests")" = "request-0001.http" ] || { echo "requests: $(ls "$work/requests")" >&2; exit 1; }
head -c 28 "$work/requests/request-0001.http" | grep -q '^POST /v1/events?x=1 HTTP/1.1' || { echo "request not recorded" >&2; exit 1; }
[ "$(tail -c 5 "$work/requests/request-0001.http")" = "hello" ] || { echo "body not recorded" >&2; exit 1; }
# Bad arguments are refused.
if "$server" --requests "$work/missing" --seconds 1 2> /dev/null; then echo "a missing folder was accepted" >&2; exit 1; fi
echo "test-http-server: ok"
