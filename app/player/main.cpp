// beatscape: the player. See Player.h for what a run installs.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/player/Player.h"
#include "host/core/Log.h"

// Expected failures (flags, files, content) are reported where they occur; what is left
// to escape is the runtime's own (out of memory), which may end the program.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    CLI::App app{"beatscape: music-driven scenes that move with the song"};
    PlayerOptions opt;
    Player::addFlags(app, opt);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line: what is wrong with which flag.
        std::fprintf(stderr, "beatscape: error: %s (see --help)\n", e.what());
        return 2;
    }
    Log::setProgramName("beatscape");
    // Info lines (progress, the seed, scene loads) go to the trace; the terminal gets
    // them with -v. Warnings and errors always show.
    if (!opt.verbose) Log::setStderrLevel(LogLevel::Warning);
    Player player(std::move(opt));
    return player.run();
}
