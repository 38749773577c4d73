// Start-up to the first frame: the built intro is started as a new user starts it (no setup window,
// no boxes, the music as the sound it listens to) under SDL's dummy video driver, with a probe
// preloaded that notes when the first frame is presented; the time from the start of the process
// to that frame, the processor test's 2 s sleep taken off, is "first_frame_ms". The reference is the
// same program started with --version (loading it and its libraries, and ending): "x_bare" is the
// first frame's time as a multiple of it, measured in the same run, one run after the other.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char **environ;

namespace {

long long Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The intro of the run folder, or of the folder OMBRINE_BENCH_RUN names.
std::string Program()
{
    const char *folder = std::getenv("OMBRINE_BENCH_RUN");
    return std::string(folder ? folder : OMBRINE_RUN_DIR) + "/intro";
}

struct TRun {
    bool ok = false;
    long long start = 0, end = 0, present = 0, slept = 0;
    std::string output;
};

// Starts the intro with `args` and the probe, in a fresh folder, and reads its standard error.
TRun Run(const std::vector<std::string> &args, bool probe)
{
    TRun run;
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 && std::strncmp(*e, "LD_PRELOAD=", 11) != 0)
            env.push_back(*e);
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back("OMBRINE_NOBOXES=1");
    if (probe)
        env.push_back(std::string("LD_PRELOAD=") + OMBRINE_PROBE);
    std::vector<char *> envp, argv;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = Program();
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string &a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // The working folder: a fresh one, so no settings file of another run is read.
    char folder[] = "/tmp/ombrine_startup_XXXXXX";
    if (!mkdtemp(folder))
        return run;
    posix_spawn_file_actions_addchdir_np(&actions, folder);
    pid_t pid;
    run.start = Now();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    close(pipeFds[1]);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t got;
        // The child's end closes the pipe; one that never presents is ended after 60 s.
        for (;;) {
            pollfd p = {pipeFds[0], POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0) {
                kill(pid, SIGKILL);
                break;
            }
            if ((got = read(pipeFds[0], buffer, sizeof buffer)) <= 0)
                break;
            run.output.append(buffer, static_cast<std::size_t>(got));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        run.end = Now();
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    close(pipeFds[0]);
    std::string cleanup = std::string(folder);
    std::remove((cleanup + "/extra.cfg").c_str());
    rmdir(folder);
    for (std::size_t at = run.output.find("PROBE "); at != std::string::npos; at = run.output.find("PROBE ", at + 1)) {
        long long a = 0, b = 0;
        if (std::sscanf(run.output.c_str() + at, "PROBE present %lld", &a) == 1)
            run.present = a;
        else if (std::sscanf(run.output.c_str() + at, "PROBE sleep %lld %lld", &a, &b) == 2)
            run.slept += b - a;
    }
    return run;
}

void BM_FirstFrame(benchmark::State &state)
{
    if (access(Program().c_str(), X_OK) != 0)
        return state.SkipWithError("the intro is not built");
    double firstMs = 0.0, bareMs = 0.0, testMs = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const TRun bare = Run({"-help", "-noboxes"}, false);
        const TRun show = Run({"-nomenu", "-noboxes", "-capture", "music"}, true);
        if (!show.present) {
            state.SkipWithError(("no frame was presented: " + show.output.substr(0, 300)).c_str());
            return;
        }
        const double ms = (show.present - show.start - show.slept) * 1e-6;
        state.SetIterationTime(ms * 1e-3);
        firstMs += ms;
        bareMs += (bare.end - bare.start) * 1e-6;
        testMs += show.slept * 1e-6;
        runs++;
    }
    state.counters["first_frame_ms"] = firstMs / runs;
    state.counters["processor_test_ms"] = testMs / runs;
    state.counters["bare_start_ms"] = bareMs / runs;
    state.counters["x_bare"] = firstMs / bareMs;
    state.counters["target_ms"] = 150;
}
BENCHMARK(BM_FirstFrame)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
