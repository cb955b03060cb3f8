// A relay between a client and the test PostgreSQL server that can go silent mid-session: for tests of a
// server that stops answering (a dead link, a stalled proxy, a frozen host).
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

// A relay on a Unix socket of its own between the host and the test server, named as the server's
// socket is (.s.PGSQL.<port>), so that host = its folder reaches the server through it. Stall makes it
// stop passing bytes either way, and stop taking connections, while every socket stays open: a link
// that went dead without a word. Resume passes them again.
class TStallingRelay {
public:
    TStallingRelay(const String& serverFolder, int port) : FPort(port) {
        char folder[] = "/tmp/efv-relay.XXXXXX";
        if (!::mkdtemp(folder)) return;
        FFolder = folder;
        FServer = serverFolder + "/.s.PGSQL." + std::to_string(port);
        const String path = FFolder + "/.s.PGSQL." + std::to_string(port);
        FListen = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 8) != 0)
            return;
        FThread = std::thread([this] { Run(); });
    }
    ~TStallingRelay() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        for (const TPair& p : FPairs) {
            ::close(p.Client);
            ::close(p.Server);
        }
        if (FListen >= 0) ::close(FListen);
        if (!FFolder.empty()) {
            ::unlink((FFolder + "/.s.PGSQL." + std::to_string(FPort)).c_str());
            ::rmdir(FFolder.c_str());
        }
    }
    bool Ready() const { return FThread.joinable(); }
    const String& Folder() const { return FFolder; }
    void Stall() { FStalled = true; }
    void Resume() { FStalled = false; }

private:
    struct TPair {
        int Client, Server;
        bool Open = true;  // false once either side closed: no longer polled
    };
    void Run() {
        while (!FStop) {
            if (FStalled) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            std::vector<pollfd> fds{{FListen, POLLIN, 0}};
            std::vector<size_t> polled;  // the pair of each two entries after the first
            for (size_t i = 0; i < FPairs.size(); ++i) {
                if (!FPairs[i].Open) continue;
                fds.push_back({FPairs[i].Client, POLLIN, 0});
                fds.push_back({FPairs[i].Server, POLLIN, 0});
                polled.push_back(i);
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            for (size_t k = 0; k < polled.size() && !FStalled; ++k) {
                TPair& p = FPairs[polled[k]];
                if (p.Open && (fds[1 + 2 * k].revents & (POLLIN | POLLHUP))) Pass(p, p.Client, p.Server);
                if (p.Open && (fds[2 + 2 * k].revents & (POLLIN | POLLHUP))) Pass(p, p.Server, p.Client);
            }
            if (fds[0].revents & POLLIN) Accept();
        }
    }
    void Accept() {
        const int client = ::accept(FListen, nullptr, nullptr);
        if (client < 0) return;
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, FServer.c_str(), sizeof a.sun_path - 1);
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(client);
            if (server >= 0) ::close(server);
            return;
        }
        FPairs.push_back({client, server});
    }
    void Pass(TPair& p, int from, int to) {
        char buffer[65536];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0) {  // one side closed: so does the other
            ::shutdown(to, SHUT_WR);
            p.Open = false;
            return;
        }
        for (ssize_t sent = 0; sent < n;) {
            const ssize_t w = ::send(to, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
            if (w <= 0) return;
            sent += w;
        }
    }

    int FPort;
    String FFolder, FServer;
    int FListen = -1;
    std::vector<TPair> FPairs;  // the relay thread's own until it is joined
    std::atomic<bool> FStop{false}, FStalled{false};
    std::thread FThread;
};
