// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A local Game Center for the headless shell, shaped like the platform's GameKit as the engine uses it: the
// framework bundle loads (or is configured missing) and its classes are found by name; a local player that
// authenticates through a handler (optionally showing one sign-in view first), answers alias, player ID and
// underage, and loads photos; friends through the newer call (players) or the older one (IDs); players by IDs.
// Every completion is posted to the shell's main queue (ShellMainQueue), so it runs when the shell drains the
// queue before a frame, never inside the call that started it. Photo completions can be held and released in a
// chosen order. The data (local player, players, friends) is read from a small text file. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct GameKitImage
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> png;
};

struct GameKitError
{
    std::string localizedDescription;
};

struct GameKitPlayer
{
    std::string playerID;
    std::string alias;
    bool isFriend = false;
    bool hasPhoto = true; // false: the photo request ends with an error and no photo
    GameKitImage photo{96, 96, {}};
};

struct GameKitAchievement
{
    std::string identifier;
    double percentComplete = 0.0;
    bool completed = false;
    bool hidden = false;
    double lastReportedDate = 0.0; // seconds since 1970
    bool showsCompletionBanner = false;
};

struct GameKitAchievementDescription
{
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool hidden = false;
    int32_t maximumPoints = 0;
    bool imageFails = false; // the image request ends with an error
    GameKitImage image{64, 64, {}};
};

struct GameKitScore
{
    std::string leaderboardIdentifier;
    int64_t value = 0;
    double date = 0.0; // seconds since 1970
    std::string formattedValue;
    std::string playerID;
    int32_t rank = 0;
};

// A leaderboard as the engine configures and loads it; shared by the engine and its pending completions.
struct GameKitLeaderboard
{
    std::string identifier;
    int32_t timeScope = 2;
    int32_t playerScope = 0;
    int32_t rangeLocation = 1;
    int32_t rangeLength = 25;
    std::vector<std::string> playerIDs; // restricted to these players when not empty
    bool isLoading = false;
    // Filled by a load.
    bool hasLocalPlayerScore = false;
    GameKitScore localPlayerScore;
    uint32_t maxRange = 0;
    std::string title;
    bool hasTitle = false;
};

inline constexpr char kGameKitFrameworkPath[] = "/System/Library/Frameworks/GameKit.framework";

class GameKit
{
public:
    static GameKit& Get();
    /// Back to a present framework, a signed-out local player, no players, no held photos.
    void Reset();

    // ---- The framework ----
    void SetFrameworkPresent(bool present) { m_FrameworkPresent = present; }
    /// True when the path names the framework and it is present.
    bool LoadFramework(const char* path) const;
    /// A class token for the seven GameKit class names once the framework loaded; null otherwise.
    const void* ClassFromString(const char* name) const;

    // ---- The local player ----
    struct LocalPlayer
    {
        bool authenticated = false;
        bool underage = false;
        std::string alias = "Player";
        std::string playerID = "G:0000000001";
        GameKitImage photo{96, 96, {}};
        bool hasPhoto = true;
        // How the next sign-in goes: show the sign-in view first (the handler is then called again when the view
        // finishes), and whether it succeeds; a failure carries this description.
        bool showsSignInView = false;
        bool signInSucceeds = true;
        std::string failureDescription =
            "The requested operation could not be completed because the local player has not been authenticated.";
    };
    LocalPlayer& GetLocalPlayer() { return m_LocalPlayer; }

    /// Called with (a view controller is given, error or null); may be called several times.
    using AuthenticateHandler = std::function<void(bool viewController, const GameKitError* error)>;
    /// Installs the handler and starts the sign-in as configured: the handler's first call is posted.
    void SetAuthenticateHandler(AuthenticateHandler handler);
    /// The sign-in view finishes: the handler is called (posted) with the outcome.
    void FinishSignInView();
    bool IsSignInViewShown() const { return m_SignInViewShown; }

    using PhotoCompletion = std::function<void(const GameKitImage* photo, const GameKitError* error)>;
    /// Requests the small photo of the player with that ID (the local player's for its own ID).
    void LoadPhoto(const std::string& playerID, PhotoCompletion completion);
    /// While held, photo completions wait until ReleaseHeldPhoto; otherwise they are posted at once.
    void SetHoldPhotoCompletions(bool hold) { m_HoldPhotos = hold; }
    size_t GetHeldPhotoCount() const { return m_HeldPhotos.size(); }
    /// Posts the held completion at `index` (in request order among those still held).
    void ReleaseHeldPhoto(size_t index);

    // ---- Players and friends ----
    /// Whether the local player answers the newer friends call (players); the older one gives IDs.
    void SetRespondsToLoadFriendPlayers(bool responds) { m_NewerFriendsCall = responds; }
    bool RespondsToLoadFriendPlayers() const { return m_NewerFriendsCall; }
    void AddPlayer(const GameKitPlayer& player) { m_Players[player.playerID] = player; }
    /// Lookups of IDs that fail: the completion gets an error and no players.
    void SetPlayerLookupFails(bool fails) { m_LookupFails = fails; }
    void LoadFriendPlayers(std::function<void(const std::vector<GameKitPlayer>& players, const GameKitError* error)> completion);
    void LoadFriendIDs(std::function<void(const std::vector<std::string>& ids, const GameKitError* error)> completion);
    /// The players of the known IDs, in the order asked (unknown IDs are left out).
    void LoadPlayersForIdentifiers(
        const std::vector<std::string>& ids,
        std::function<void(const std::vector<GameKitPlayer>* players, const GameKitError* error)> completion);

    // ---- Achievements, scores and leaderboards ----
    std::vector<GameKitAchievementDescription>& GetDescriptions() { return m_Descriptions; }
    /// The achievements GameKit keeps for the local player (what loads answer and reports change).
    std::map<std::string, GameKitAchievement>& GetAchievements() { return m_Achievements; }
    /// The scores of each leaderboard, best first.
    std::map<std::string, std::vector<GameKitScore>>& GetScores() { return m_Scores; }
    struct Failures
    {
        bool descriptions = false;
        bool achievements = false;
        bool reports = false;
        bool reset = false;
        bool scores = false;
    };
    Failures& GetFailures() { return m_Failures; }
    /// What reports reached GameKit, in order: "achievement ID PERCENT banner B" and "score LEADERBOARD VALUE".
    const std::vector<std::string>& GetReportLog() const { return m_ReportLog; }

    void LoadAchievementDescriptions(
        std::function<void(const std::vector<GameKitAchievementDescription>* descriptions, const GameKitError* error)>
            completion);
    void LoadDescriptionImage(const GameKitAchievementDescription& description,
                              std::function<void(const GameKitImage* image, const GameKitError* error)> completion);
    void LoadAchievements(
        std::function<void(const std::vector<GameKitAchievement>* achievements, const GameKitError* error)> completion);
    void ReportAchievements(const std::vector<GameKitAchievement>& achievements,
                            std::function<void(const GameKitError* error)> completion);
    void ResetAchievements(std::function<void(const GameKitError* error)> completion);
    void ReportScore(const GameKitScore& score, std::function<void(const GameKitError* error)> completion);
    /// Loads the leaderboard's scores into its record: loading until the completion runs.
    void LoadScores(const std::shared_ptr<GameKitLeaderboard>& leaderboard,
                    std::function<void(const std::vector<GameKitScore>* scores, const GameKitError* error)> completion);

    // ---- The Game Center view controller ----
    struct ShownScreen
    {
        int32_t viewState = 0;
        std::string leaderboardIdentifier;
        bool hasLeaderboard = false;
        int32_t timeScope = -1; // -1: not set
    };
    /// Presents a view controller; its finish is reported through the delegate when FinishScreen is called.
    void ShowScreen(const ShownScreen& screen, std::function<void()> didFinish);
    bool IsScreenShown() const { return m_ScreenFinish != nullptr; }
    const ShownScreen& GetLastScreen() const { return m_LastScreen; }
    /// The player closes the screen: the delegate's finish is posted.
    void FinishScreen();

    /// Reads the data file: lines "local KEY VALUE" (alias, id, authenticated, underage, signin-view, signin-fails),
    /// "player ID FRIEND ALIAS" (FRIEND 0 or 1) and "framework 0|1" (whether the framework is present); "#"
    /// comments. False (nothing changed) when it cannot be read.
    bool LoadDataFile(const std::string& path, std::string& error);

    // ---- The record of reports ----
    // What GameKit was told, kept across runs in a text file: one line per completed report,
    // "score LEADERBOARD VALUE DATE" or "achievement ID PERCENT DATE" (dates in whole seconds since 1970). Each
    // completion (on the main queue) adds its lines and replaces the whole file atomically; a failed write is
    // logged to stderr and leaves the old file.
    /// The record's file; empty (the default) keeps no record.
    void SetReportFile(const std::string& path) { m_ReportFile = path; }
    /// Reads the record back into the achievements and scores GameKit answers with. A missing file is an empty
    /// record. A bad line: false with "path:line: reason", and the record (and what it would have loaded) stays
    /// empty.
    bool LoadReportFile(std::string& error);
    /// The record's lines, oldest first.
    const std::vector<std::string>& GetReportRecord() const { return m_ReportRecord; }

private:
    bool m_FrameworkPresent = true;
    LocalPlayer m_LocalPlayer;
    AuthenticateHandler m_AuthenticateHandler;
    bool m_SignInViewShown = false;
    bool m_HoldPhotos = false;
    std::vector<std::function<void()>> m_HeldPhotos;
    bool m_NewerFriendsCall = true;
    bool m_LookupFails = false;
    std::map<std::string, GameKitPlayer> m_Players;
    std::vector<GameKitAchievementDescription> m_Descriptions;
    std::map<std::string, GameKitAchievement> m_Achievements;
    std::map<std::string, std::vector<GameKitScore>> m_Scores;
    Failures m_Failures;
    std::vector<std::string> m_ReportLog;
    ShownScreen m_LastScreen;
    std::function<void()> m_ScreenFinish;
    std::string m_ReportFile;
    std::vector<std::string> m_ReportRecord;

    // Adds completed reports to the record and writes it out.
    void RecordReports(const std::vector<std::string>& lines);
};
