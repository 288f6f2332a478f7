// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/GameKit.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Platform/iOS/AtomicFileWriter.h"
#include "Platform/iOS/ShellServices.h"

namespace
{
// Simulates GameKit inside the process: sign-in, players, photos, achievements, scores and
// leaderboards, with completions delivered through ShellMainQueue. The loading methods copy their
// data and failure flag when called, so a change made before the queue runs does not alter the
// answer. Reports update the in-memory tables at once; their lines reach the report file through
// RecordReports when the posted work runs, just before the completion. LoadReportFile reads those
// lines back and rebuilds achievements and scores, using the local player's ID, so LoadDataFile
// has to come first when it sets that ID.
const char* const kClassNames[] = {"GKScore",       "GKAchievement", "GKAchievementDescription",
                                   "GKLeaderboard", "GKPlayer",      "GKGameCenterViewController",
                                   "GKLocalPlayer"};

void Post(std::function<void()> work)
{
    ShellMainQueue::Get().Post(std::move(work));
}

// Whole seconds since 1970, as a report's date.
double ReportNow()
{
    // The fraction is dropped before the conversion, so "%.0f" in the report lines prints this
    // exact number and does not round up to the next second.
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

std::string ScoreReportLine(const GameKitScore& score)
{
    // The line is what LoadReportFile splits at white space into exactly four fields, for example
    // "score best 1200 86400", so the identifier has to be a single word.
    char line[512];
    std::snprintf(line, sizeof(line), "score %s %" PRId64 " %.0f", score.leaderboardIdentifier.c_str(), score.value, score.date);
    return line;
}

std::string AchievementReportLine(const GameKitAchievement& achievement)
{
    char line[512];
    // Seventeen significant digits let the percentage be read back as exactly the same double.
    std::snprintf(line, sizeof(line), "achievement %s %.17g %.0f", achievement.identifier.c_str(), achievement.percentComplete,
                  achievement.lastReportedDate);
    return line;
}

// A whole token as a number; false when anything else is in it.
bool ReportNumber(const std::string& token, double& value)
{
    // The empty token needs its own test: strtod would stop at the start, which is also the end,
    // and the check below would accept it.
    if (token.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno only on an error, so an old value has to be cleared first. The check then
    // refuses numbers out of range as well as tokens such as "12x", where parsing stops before the
    // end. `value` is written even when the result is false.
    errno = 0;
    value = std::strtod(token.c_str(), &end);
    return errno == 0 && end == token.c_str() + token.size();
}

// Scores are parsed as integers because a double cannot hold every 64-bit value: 9007199254740993
// would come back as 9007199254740992. A token such as "1.5" is refused, and so is one that
// overflows.
bool ReportInteger(const std::string& token, int64_t& value)
{
    if (token.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(token.c_str(), &end, 10);
    return errno == 0 && end == token.c_str() + token.size();
}
} // namespace

GameKit& GameKit::Get()
{
    static GameKit s_GameKit;
    return s_GameKit;
}

// The object is assigned in place, so work already posted with a captured `this` still has a valid
// pointer, but it runs against the reset state.
void GameKit::Reset()
{
    *this = GameKit();
}

bool GameKit::LoadFramework(const char* path) const
{
    return m_FrameworkPresent && path != nullptr && std::strcmp(path, kGameKitFrameworkPath) == 0;
}

const void* GameKit::ClassFromString(const char* name) const
{
    if (!m_FrameworkPresent || name == nullptr)
        return nullptr;
    // The loop variable is a reference so that the address returned is that of the table entry.
    // That makes the result a stable handle, equal for equal names; it is not an object to call.
    for (const char* const& known : kClassNames)
        if (std::strcmp(known, name) == 0)
            return &known;
    return nullptr;
}

void GameKit::SetAuthenticateHandler(AuthenticateHandler handler)
{
    // The handler is stored before anything is posted and read again when the work runs, so a
    // handler installed in the meantime receives the call.
    m_AuthenticateHandler = std::move(handler);
    if (m_LocalPlayer.showsSignInView)
    {
        Post(
            [this]
            {
                // With a sign-in view the handler first gets true, and the outcome follows only
                // once FinishSignInView is called.
                m_SignInViewShown = true;
                if (m_AuthenticateHandler)
                    m_AuthenticateHandler(true, nullptr);
            });
        return;
    }
    // Without a view the outcome takes two passes through the queue: this work runs
    // FinishSignInView, which posts the handler call in turn.
    Post([this] { FinishSignInView(); });
}

void GameKit::FinishSignInView()
{
    m_SignInViewShown = false;
    // The authenticated state changes here, before the handler hears of it. The outcome and its
    // description are copied so that the later call reports this sign-in even if the local
    // player's settings change first.
    m_LocalPlayer.authenticated = m_LocalPlayer.signInSucceeds;
    const bool succeeded = m_LocalPlayer.signInSucceeds;
    const std::string description = m_LocalPlayer.failureDescription;
    Post(
        [this, succeeded, description]
        {
            if (!m_AuthenticateHandler)
                return;
            if (succeeded)
                m_AuthenticateHandler(false, nullptr);
            else
            {
                // The error exists only during the call, so a handler that needs it later must
                // copy it. The same holds for the pointers passed to the completions below.
                const GameKitError error{description};
                m_AuthenticateHandler(false, &error);
            }
        });
}

void GameKit::LoadPhoto(const std::string& playerID, PhotoCompletion completion)
{
    bool hasPhoto = false;
    GameKitImage photo;
    // The local player is matched before the table, so an entry with the same ID in m_Players is
    // not consulted. An unknown ID ends like a player without a photo, with the error.
    if (playerID == m_LocalPlayer.playerID)
    {
        hasPhoto = m_LocalPlayer.hasPhoto;
        photo = m_LocalPlayer.photo;
    }
    else if (const auto found = m_Players.find(playerID); found != m_Players.end())
    {
        hasPhoto = found->second.hasPhoto;
        photo = found->second.photo;
    }
    std::function<void()> finish = [completion, hasPhoto, photo]
    {
        if (hasPhoto)
            completion(&photo, nullptr);
        else
        {
            const GameKitError error{"The photo could not be loaded."};
            completion(nullptr, &error);
        }
    };
    // The answer is already fixed at this point; holding it only delays its delivery, which lets
    // ReleaseHeldPhoto deliver photos in a chosen order.
    if (m_HoldPhotos)
        m_HeldPhotos.push_back(std::move(finish));
    else
        Post(std::move(finish));
}

void GameKit::ReleaseHeldPhoto(size_t index)
{
    if (index >= m_HeldPhotos.size())
        return;
    Post(std::move(m_HeldPhotos[index]));
    // Later entries move down by one, so releasing index 0 twice delivers the first two held
    // photos in order.
    m_HeldPhotos.erase(m_HeldPhotos.begin() + static_cast<std::ptrdiff_t>(index));
}

void GameKit::LoadFriendPlayers(std::function<void(const std::vector<GameKitPlayer>&, const GameKitError*)> completion)
{
    std::vector<GameKitPlayer> friends;
    // The map is walked in order of player ID, so this list and the one from LoadFriendIDs have
    // matching positions as long as the players do not change between the calls.
    for (const auto& entry : m_Players)
        if (entry.second.isFriend)
            friends.push_back(entry.second);
    Post([completion, friends] { completion(friends, nullptr); });
}

void GameKit::LoadFriendIDs(std::function<void(const std::vector<std::string>&, const GameKitError*)> completion)
{
    std::vector<std::string> ids;
    for (const auto& entry : m_Players)
        if (entry.second.isFriend)
            ids.push_back(entry.first);
    Post([completion, ids] { completion(ids, nullptr); });
}

void GameKit::LoadPlayersForIdentifiers(const std::vector<std::string>& ids,
                                        std::function<void(const std::vector<GameKitPlayer>*, const GameKitError*)> completion)
{
    if (m_LookupFails)
    {
        Post(
            [completion]
            {
                const GameKitError error{"The players could not be found."};
                completion(nullptr, &error);
            });
        return;
    }
    std::vector<GameKitPlayer> players;
    // Unknown IDs are skipped without an error, and repeated ones are answered repeatedly. For the
    // IDs a, x, a with only a known, the result holds a twice, so positions need not match those
    // of `ids`.
    for (const std::string& id : ids)
        if (const auto found = m_Players.find(id); found != m_Players.end())
            players.push_back(found->second);
    Post([completion, players] { completion(&players, nullptr); });
}

void GameKit::LoadAchievementDescriptions(
    std::function<void(const std::vector<GameKitAchievementDescription>*, const GameKitError*)> completion)
{
    if (m_Failures.descriptions)
    {
        Post(
            [completion]
            {
                const GameKitError error{"The achievement descriptions could not be loaded."};
                completion(nullptr, &error);
            });
        return;
    }
    const std::vector<GameKitAchievementDescription> descriptions = m_Descriptions;
    Post([completion, descriptions] { completion(&descriptions, nullptr); });
}

void GameKit::LoadDescriptionImage(const GameKitAchievementDescription& description,
                                   std::function<void(const GameKitImage*, const GameKitError*)> completion)
{
    // Both values are copied because the caller's description may be gone by the time the work
    // runs.
    const bool fails = description.imageFails;
    const GameKitImage image = description.image;
    Post(
        [completion, fails, image]
        {
            if (fails)
            {
                const GameKitError error{"The image could not be loaded."};
                completion(nullptr, &error);
            }
            else
                completion(&image, nullptr);
        });
}

void GameKit::LoadAchievements(std::function<void(const std::vector<GameKitAchievement>*, const GameKitError*)> completion)
{
    if (m_Failures.achievements)
    {
        Post(
            [completion]
            {
                const GameKitError error{"The achievements could not be loaded."};
                completion(nullptr, &error);
            });
        return;
    }
    std::vector<GameKitAchievement> achievements;
    for (const auto& entry : m_Achievements)
        achievements.push_back(entry.second);
    Post([completion, achievements] { completion(&achievements, nullptr); });
}

void GameKit::ReportAchievements(const std::vector<GameKitAchievement>& achievements,
                                 std::function<void(const GameKitError*)> completion)
{
    // The flag is read once, so the tables, the file and the completion agree on the outcome even
    // if it is changed before the work runs.
    const bool fails = m_Failures.reports;
    std::vector<std::string> recorded;
    if (!fails)
        for (const GameKitAchievement& achievement : achievements)
        {
            char line[256];
            std::snprintf(line, sizeof(line), "achievement %s %g banner %d", achievement.identifier.c_str(),
                          achievement.percentComplete, achievement.showsCompletionBanner ? 1 : 0);
            m_ReportLog.push_back(line);
            // The first report of an identifier creates its entry and a later one replaces it
            // whole, even with a lower percentage.
            GameKitAchievement& stored = m_Achievements[achievement.identifier];
            stored = achievement;
            // Completion and date are set after the copy, so the caller's values for them are
            // ignored: 99.9 percent is stored as not completed, 100 as completed.
            stored.completed = achievement.percentComplete >= 100.0;
            stored.lastReportedDate = ReportNow();
            recorded.push_back(AchievementReportLine(stored));
        }
    Post(
        [this, completion, fails, recorded]
        {
            // The lines are recorded before the completion runs, so the write has already been
            // attempted when the caller is told the result.
            if (!fails)
                RecordReports(recorded);
            const GameKitError error{"The report could not be sent."};
            completion(fails ? &error : nullptr);
        });
}

void GameKit::ResetAchievements(std::function<void(const GameKitError*)> completion)
{
    const bool fails = m_Failures.reset;
    if (!fails)
        m_Achievements.clear();
    Post(
        [completion, fails]
        {
            const GameKitError error{"The achievements could not be reset."};
            completion(fails ? &error : nullptr);
        });
}

void GameKit::ReportScore(const GameKitScore& score, std::function<void(const GameKitError*)> completion)
{
    const bool fails = m_Failures.reports;
    GameKitScore stored = score;
    // A date of 0 counts as unset and becomes the current time. The score is completed before it
    // is stored, so the table and the report file carry the same date.
    if (stored.date == 0.0)
        stored.date = ReportNow();
    if (!fails)
    {
        m_ReportLog.push_back("score " + score.leaderboardIdentifier + " " + std::to_string(score.value));
        m_Scores[score.leaderboardIdentifier].push_back(stored);
    }
    Post(
        [this, completion, fails, stored]
        {
            if (!fails)
                RecordReports({ScoreReportLine(stored)});
            const GameKitError error{"The score could not be sent."};
            completion(fails ? &error : nullptr);
        });
}

void GameKit::LoadScores(const std::shared_ptr<GameKitLeaderboard>& leaderboard,
                         std::function<void(const std::vector<GameKitScore>*, const GameKitError*)> completion)
{
    // The flag is raised during the call and lowered just before the completion. The captured
    // shared pointer keeps the leaderboard alive in between.
    leaderboard->isLoading = true;
    const bool fails = m_Failures.scores;
    std::vector<GameKitScore> scores;
    if (!fails)
    {
        // An identifier without scores gets an empty list here, so the load succeeds with no
        // scores and a maxRange of 0.
        const std::vector<GameKitScore>& all = m_Scores[leaderboard->identifier];
        for (size_t i = 0; i < all.size(); ++i)
        {
            // The rank is the position in the stored list plus one; the values are not compared
            // here. The range is half open: location 1 with length 25 accepts ranks 1 to 25.
            const int32_t rank = static_cast<int32_t>(i) + 1;
            const bool inRange =
                rank >= leaderboard->rangeLocation && rank < leaderboard->rangeLocation + leaderboard->rangeLength;
            // An empty list of player IDs means no filter, so scores of all players pass.
            bool ofPlayers = leaderboard->playerIDs.empty();
            for (const std::string& id : leaderboard->playerIDs)
                ofPlayers = ofPlayers || id == all[i].playerID;
            if (inRange && ofPlayers)
            {
                scores.push_back(all[i]);
                scores.back().rank = rank;
            }
            // The local player's score is taken outside the range and player filter, so it is
            // found even when its rank is not requested. With several, the last one in the list
            // stays.
            if (all[i].playerID == m_LocalPlayer.playerID)
            {
                leaderboard->hasLocalPlayerScore = true;
                leaderboard->localPlayerScore = all[i];
                leaderboard->localPlayerScore.rank = rank;
            }
        }
        leaderboard->maxRange = static_cast<uint32_t>(all.size());
        leaderboard->title = leaderboard->identifier.empty() ? std::string() : "Leaderboard " + leaderboard->identifier;
        leaderboard->hasTitle = !leaderboard->identifier.empty();
    }
    Post(
        [leaderboard, completion, fails, scores]
        {
            leaderboard->isLoading = false;
            if (fails)
            {
                const GameKitError error{"The scores could not be loaded."};
                completion(nullptr, &error);
            }
            else
                completion(&scores, nullptr);
        });
}

void GameKit::ShowScreen(const ShownScreen& screen, std::function<void()> didFinish)
{
    // A screen shown before the previous one has finished replaces its callback, which then never
    // runs.
    m_LastScreen = screen;
    m_ScreenFinish = std::move(didFinish);
}

void GameKit::FinishScreen()
{
    std::function<void()> finish = std::move(m_ScreenFinish);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. A second
    // FinishScreen then finds nothing to post.
    m_ScreenFinish = nullptr;
    if (finish)
        Post(std::move(finish));
}

bool GameKit::LoadDataFile(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = path + ": cannot be read";
        return false;
    }
    // Parsing works on copies that are assigned only after the last line, so an error anywhere
    // leaves the current state unchanged. The copies start from the current values, so the file
    // adds to them or overrides them.
    LocalPlayer local = m_LocalPlayer;
    std::map<std::string, GameKitPlayer> players = m_Players;
    bool frameworkPresent = m_FrameworkPresent;
    std::string line;
    int number = 0;
    while (std::getline(file, line))
    {
        ++number;
        // A '#' starts a comment anywhere in the line, so an alias cannot contain one. Blank and
        // comment lines are skipped but still counted, which keeps the line numbers in errors
        // right.
        if (const size_t comment = line.find('#'); comment != std::string::npos)
            line.erase(comment);
        std::istringstream fields(line);
        std::string kind;
        if (!(fields >> kind))
            continue;
        std::string key, value;
        if (kind == "local" && fields >> key)
        {
            // The rest of the line is the value, so it may contain spaces: "local alias Blue Fox"
            // sets the alias to "Blue Fox".
            std::getline(fields >> std::ws, value);
            if (key == "alias")
                local.alias = value;
            else if (key == "id")
                local.playerID = value;
            else if (key == "authenticated" || key == "underage" || key == "signin-view" || key == "signin-fails")
            {
                if (value != "0" && value != "1")
                {
                    error = path + ":" + std::to_string(number) + ": '" + key + "' takes 0 or 1";
                    return false;
                }
                // The key selects which bool is assigned. "signin-fails" is stored inverted
                // because its field holds success: the value 1 sets signInSucceeds to false.
                const bool on = value == "1";
                (key == "authenticated" ? local.authenticated
                 : key == "underage"    ? local.underage
                 : key == "signin-view" ? local.showsSignInView
                                        : local.signInSucceeds) = key == "signin-fails" ? !on : on;
            }
            else
            {
                error = path + ":" + std::to_string(number) + ": unknown local player key '" + key + "'";
                return false;
            }
            continue;
        }
        // A framework line with a value other than 0 or 1 does not match here and falls through to
        // the format error at the end of the loop.
        if (kind == "framework" && fields >> key && (key == "0" || key == "1"))
        {
            frameworkPresent = key == "1";
            continue;
        }
        std::string friendFlag;
        if (kind == "player" && fields >> key >> friendFlag && (friendFlag == "0" || friendFlag == "1"))
        {
            GameKitPlayer player;
            player.playerID = key;
            player.isFriend = friendFlag == "1";
            std::getline(fields >> std::ws, player.alias);
            // The new entry replaces an existing player with this ID completely, including fields
            // the file cannot set, such as the photo. The alias may contain spaces or be absent,
            // in which case it stays at its default.
            players[key] = player;
            continue;
        }
        error = path + ":" + std::to_string(number) + ": expected 'local KEY VALUE', 'player ID FRIEND ALIAS' or 'framework 0|1'";
        return false;
    }
    m_LocalPlayer = local;
    m_Players = players;
    m_FrameworkPresent = frameworkPresent;
    return true;
}

bool GameKit::LoadReportFile(std::string& error)
{
    m_ReportRecord.clear();
    std::ifstream file(m_ReportFile, std::ios::binary);
    if (!file)
        return true; // no record yet
    // The lines are collected in locals and merged only after the whole file has parsed, so a bad
    // line adds no achievement or score.
    std::vector<std::string> record;
    std::map<std::string, GameKitAchievement> achievements;
    std::map<std::string, std::vector<GameKitScore>> scores;
    std::string line;
    int number = 0;
    while (std::getline(file, line))
    {
        ++number;
        std::istringstream fields(line);
        std::string kind, identifier, value, date, rest;
        // Exactly four fields are accepted: `rest` catches a fifth. Unlike in LoadDataFile, a
        // blank line is an error.
        if (!(fields >> kind >> identifier >> value >> date) || (fields >> rest))
        {
            error = m_ReportFile + ":" + std::to_string(number) +
                    ": expected 'score LEADERBOARD VALUE DATE' or 'achievement ID PERCENT DATE'";
            return false;
        }
        double seconds = 0.0;
        if (!ReportNumber(date, seconds))
        {
            error = m_ReportFile + ":" + std::to_string(number) + ": the date '" + date + "' is not a number";
            return false;
        }
        if (kind == "score")
        {
            GameKitScore score;
            score.leaderboardIdentifier = identifier;
            if (!ReportInteger(value, score.value))
            {
                error = m_ReportFile + ":" + std::to_string(number) + ": the score '" + value + "' is not an integer";
                return false;
            }
            score.date = seconds;
            // The formatted value and the player are not in the file. They are rebuilt from the
            // number and from the current local player, so each loaded score counts as that
            // player's.
            score.formattedValue = std::to_string(score.value);
            score.playerID = m_LocalPlayer.playerID;
            scores[identifier].push_back(score);
        }
        else if (kind == "achievement")
        {
            GameKitAchievement achievement;
            achievement.identifier = identifier;
            if (!ReportNumber(value, achievement.percentComplete))
            {
                error = m_ReportFile + ":" + std::to_string(number) + ": the percentage '" + value + "' is not a number";
                return false;
            }
            achievement.completed = achievement.percentComplete >= 100.0;
            achievement.lastReportedDate = seconds;
            // A file may hold several lines for one achievement, and the last one wins: 50
            // followed by 100 leaves 100, completed.
            achievements[identifier] = achievement;
        }
        else
        {
            error = m_ReportFile + ":" + std::to_string(number) + ": unknown report kind '" + kind + "'";
            return false;
        }
        // The line is kept as it was read, so RecordReports writes earlier reports back unchanged.
        record.push_back(line);
    }
    m_ReportRecord = std::move(record);
    // Loaded achievements replace entries with the same identifier, while loaded scores are added
    // behind those already in memory, so loading the same file twice doubles its scores.
    for (auto& [identifier, achievement] : achievements)
        m_Achievements[identifier] = achievement;
    for (auto& [identifier, list] : scores)
        for (GameKitScore& score : list)
            m_Scores[identifier].push_back(score);
    return true;
}

void GameKit::RecordReports(const std::vector<std::string>& lines)
{
    // Without a report file nothing is recorded, not even in memory.
    if (m_ReportFile.empty() || lines.empty())
        return;
    // The lines stay in the record even when this write fails, so the next write still carries them.
    m_ReportRecord.insert(m_ReportRecord.end(), lines.begin(), lines.end());
    // The complete record is passed on and not just the new lines, because it stands for the whole
    // content of the file.
    std::string data;
    for (const std::string& line : m_ReportRecord)
        data += line + "\n";
    std::string error;
    // A failed save is only printed. The completion of the report still follows the failure flag
    // alone, so it can signal success when the file was not written.
    if (!WriteFileAtomically(m_ReportFile, data, error))
        std::fprintf(stderr, "GameKit: the report record was not saved: %s\n", error.c_str());
}
