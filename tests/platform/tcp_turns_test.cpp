// Many boards ready at once: the server raises their events a short slice at
// a time, so the event loop's other work (input, repaints, posted events)
// runs between them; every board is still served, one event at a time.
#include "platform/tcp_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads.h"
#include "support/fake_board.h"

namespace {

using platform::Server;
using test_support::FakeBoard;
using test_support::pump_until;

// Notes how many board events had been raised when it got its event.
class Probe : public QObject {
public:
    explicit Probe(const int& count) : count_(count) {}
    int seen_at = -1;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        seen_at = count_;
        return true;
    }

private:
    const int& count_;
};

TEST(TcpServerTurns, OtherWorkRunsBetweenSlowBoardEvents) {
    constexpr int kBoards = 20;
    for (const bool on_connect : {false, true}) {
        SCOPED_TRACE(on_connect ? "client entered" : "data arrived");
        Server server;
        int raised = 0, depth = 0, deepest = 0;
        Probe probe(raised);
        // Each event takes longer than a slice, as a time request's pause does;
        // the first one posts an event for the loop.
        auto slow = [&] {
            deepest = std::max(deepest, ++depth);
            if (raised++ == 0) QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
            platform::sleep_ms(10);
            --depth;
        };
        if (on_connect)
            server.on_client_entered(slow);
        else
            server.on_data_arrived(slow);
        server.create(test_support::free_tcp_port());

        std::vector<FakeBoard> boards(kBoards);
        for (auto& b : boards) ASSERT_TRUE(b.connect(server.listening_port()));
        if (!on_connect) {
            ASSERT_TRUE(pump_until([&] { return server.connection_count() == kBoards; }));
            for (auto& b : boards) ASSERT_TRUE(b.send("GetTime"));
        }
        // Every board is ready before the loop looks again.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(pump_until([&] { return raised == kBoards && probe.seen_at != -1; }, 10000))
            << raised;
        EXPECT_GE(probe.seen_at, 1);
        EXPECT_LE(probe.seen_at, 3) << "board events held the loop";
        EXPECT_EQ(deepest, 1);
    }
}

}  // namespace
