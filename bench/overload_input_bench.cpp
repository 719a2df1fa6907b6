// Input latency under overload: a server in this process whose data-arrived
// handler pauses 10 ms and answers every "GetTime", as the program's time
// reply does, while N boards each ask every 300 ms (far more than the pause
// allows). Meanwhile another thread posts an input-like event to the GUI
// thread every 20 ms; we measure how long each waits before it is handled,
// and how long a request to leave the event loop takes to end it.
#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp_server.h"
#include "platform/threads.h"
#include "support/fake_board.h"

namespace {

using Clock = std::chrono::steady_clock;

const QEvent::Type kProbe = static_cast<QEvent::Type>(QEvent::User + 17);

struct ProbeEvent : QEvent {
    ProbeEvent() : QEvent(kProbe), posted(Clock::now()) {}
    Clock::time_point posted;
};

// Records, on the GUI thread, how long each probe waited.
class ProbeReceiver : public QObject {
public:
    std::vector<double> waits_ms;
    bool event(QEvent* e) override {
        if (e->type() != kProbe) return QObject::event(e);
        const auto waited = Clock::now() - static_cast<ProbeEvent*>(e)->posted;
        waits_ms.push_back(std::chrono::duration<double, std::milli>(waited).count());
        return true;
    }
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Boards on their own thread: each sends "GetTime" every `period`, and reads
// whatever replies have come.
void run_boards(std::vector<test_support::FakeBoard>& boards, std::chrono::milliseconds period,
                const std::atomic<bool>& stop) {
    std::vector<Clock::time_point> next(boards.size());
    const auto start = Clock::now();
    for (size_t i = 0; i < boards.size(); ++i) next[i] = start + period * i / boards.size();
    char buffer[4096];
    while (!stop) {
        const auto now = Clock::now();
        for (size_t i = 0; i < boards.size(); ++i) {
            const int fd = boards[i].fd();
            if (now >= next[i]) {
                ::send(fd, "GetTime", 7, MSG_NOSIGNAL | MSG_DONTWAIT);
                next[i] += period;
            }
            while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void BM_InputLatencyUnderOverload(benchmark::State& state) {
    const int board_count = static_cast<int>(state.range(0));
    const auto period = std::chrono::milliseconds(300);
    platform::Server server;
    int handled = 0;
    server.on_data_arrived([&] {
        const platform::Text text = platform::server_received_data(server);
        if (text.find("GetTime") == platform::Text::npos) return;
        platform::sleep_ms(10);
        ++handled;
        platform::server_send(server, platform::server_client_address(server),
                              "Date:20240105090307END\r\n", 3000);
    });
    server.create(test_support::free_tcp_port());

    std::vector<test_support::FakeBoard> boards(board_count);
    for (auto& b : boards)
        if (!b.connect(server.listening_port())) {
            state.SkipWithError("connect failed");
            return;
        }
    test_support::pump_until([&] { return server.connection_count() == board_count; }, 10000);

    for (auto _ : state) {
        ProbeReceiver receiver;
        std::atomic<bool> stop{false};
        std::thread board_thread([&] { run_boards(boards, period, stop); });
        std::atomic<bool> probing{false};
        std::thread prober([&] {
            while (!stop) {
                if (probing) QCoreApplication::postEvent(&receiver, new ProbeEvent);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });

        // Two seconds to build up the backlog, then four measured seconds.
        test_support::pump_for(2000);
        handled = 0;
        receiver.waits_ms.clear();
        probing = true;
        const auto window_start = Clock::now();
        test_support::pump_for(4000);
        probing = false;
        const double window_s = std::chrono::duration<double>(Clock::now() - window_start).count();
        const int handled_in_window = handled;

        // Leaving the loop: how long from the request until exec() returns.
        QEventLoop loop;
        Clock::time_point asked;
        std::thread quitter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            asked = Clock::now();
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        loop.exec();
        const double exit_ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
        quitter.join();

        stop = true;
        board_thread.join();
        prober.join();
        QCoreApplication::removePostedEvents(&receiver);

        state.counters["boards"] = board_count;
        state.counters["requests_handled_per_s"] = handled_in_window / window_s;
        state.counters["input_wait_p50_ms"] = percentile(receiver.waits_ms, 0.5);
        state.counters["input_wait_p99_ms"] = percentile(receiver.waits_ms, 0.99);
        state.counters["input_wait_max_ms"] = percentile(receiver.waits_ms, 1.0);
        state.counters["probes"] = static_cast<double>(receiver.waits_ms.size());
        state.counters["loop_exit_ms"] = exit_ms;
    }
    boards.clear();
    server.shutdown();
}
BENCHMARK(BM_InputLatencyUnderOverload)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
