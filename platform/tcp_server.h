// The TCP server component: listens on all local IPv4 addresses, names each
// connection by its "a.b.c.d:port" text, raises client-entered, data-arrived
// and client-left events on the GUI thread and sends to a connection by name
// from any thread.
//
// Threads: create, shutdown, set_port, the handler setters and the
// destructor belong to the GUI thread (the one that runs the Qt event loop
// and created the Server). server_send may be called from any thread, but
// the Server must outlive every call in progress: join a sending thread
// before destroying the Server (shutdown() makes its waits end promptly).
//
// Events come one at a time: while a handler runs, even one that pumps the
// event loop, no other event of this server is raised; what arrived in the
// meantime is raised after it returns. A handler may call server_send,
// set_port or shutdown. However many boards are ready, the server raises
// events only for a short slice of each pass of the event loop, so the
// window's own input is handled between them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/events.h"
#include "platform/text.h"

namespace platform {

class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts listening on `port` (the form's value). Called once, on the GUI
    // thread, when the form builds the component. A port that cannot be
    // bound leaves no listener, silently.
    void create(int32_t port);

    // Closes the listener and every connection, dropping what is queued for
    // them; interrupts sends that wait. Raises no event. Called at the end
    // of the program. Afterwards set_port only records the value; nothing
    // listens again until create().
    void shutdown();

    // Server.port: below 1 is stored as 1; the value already held does
    // nothing, even while there is no listener; any other value closes the
    // listener and listens anew (above 65535, or a port that cannot be
    // bound: no listener, silently). Open connections stay and keep being
    // served, listener or not. Before create() (and after shutdown()) a
    // write only records the value. port() may be read from any thread.
    int32_t port() const;
    void set_port(int32_t port);

    // The port actually listened on, or -1 when there is no listener.
    int listening_port() const;
    // Number of open connections (any thread).
    int connection_count() const;

    void on_client_entered(Handler handler);
    void on_data_arrived(Handler handler);
    void on_client_left(Handler handler);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    friend Text server_client_address(const Server&);
    friend Bytes server_received_data(const Server&);
    friend bool server_send(Server&, const Text&, const Bytes&, int, const std::function<bool()>&);
};

// During one of the three events: the event's ClientAddress; else "" (also
// on any thread other than the GUI thread).
Text server_client_address(const Server& server);

// During data_arrived: every byte of the read batch, zero bytes included;
// else no bytes (also on any thread other than the GUI thread).
Bytes server_received_data(const Server& server);

// Sends `value` to the first open connection whose address equals `address`
// byte for byte. False (nothing sent) for an unknown or empty address. Safe
// to call from any thread. Messages to one connection go out whole and in
// the order the calls were made, never interleaved. Never raises SIGPIPE.
//
// On the GUI thread the call never waits for a board, and `wait_seconds`
// plays no part: the socket gets what it takes at once and the rest waits in
// the connection's queue, going out as the board reads. True when the message
// went or was queued whole, whatever its size; false, with nothing sent,
// when the queue already holds its bound (tcp::kSendQueueLimit) or more, or
// the connection has closed; false when a hand-over fails. Queued bytes are
// dropped when the board goes or the server shuts down.
//
// On any other thread the call waits, up to `wait_seconds`, until what is
// queued ahead of it has gone and the connection takes data, then hands over
// every byte itself, waiting again within the same limit when the socket
// fills. True when every byte has gone; false with nothing sent when the
// limit passes first; false when a hand-over fails (bytes already handed
// over stay sent). The wait ends early, with false, when the connection
// closes or the server shuts down, and when `cancelled` (if given) returns
// true: the caller's own reason to stop, such as an operator's abort. A
// message the limit or `cancelled` stops midway is not torn: its rest is
// queued as a GUI-thread send's would be, and the call returns true. It is
// asked only while the call waits, every few tens of milliseconds, so a
// board that takes the message at once gets it whatever it says; it must be
// quick and must not send.
bool server_send(Server& server, const Text& address, const Bytes& value, int wait_seconds,
                 const std::function<bool()>& cancelled = {});

// Raises the soft descriptor limit to the hard limit (once per process;
// create() calls it). Code in the process must not use select() afterwards.
void raise_descriptor_limit();

}  // namespace platform
