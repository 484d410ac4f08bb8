// A Linux side in a process of its own, to be killed: opens the link in the
// sandbox (KxRootDir, KxShmSimIrq), sends "#6" as often as its argument says,
// each after the answer to the one before, prints "answered <n>" and waits to
// be killed. Killed, it leaves the link's status word at 1.
#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "kxsharedmemory/ShmConnection.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: KxMbSimLinuxProbe <number of commands>\n";
        return 2;
    }
    const unsigned count = static_cast<unsigned>(std::stoul(argv[1]));
    std::atomic<unsigned> answered{0};
    try {
        kxsharedmemory::ShmConnection connection;
        connection.initAck([&](kxsharedmemory::ReceivedBuffer buffer) {
            // The last part of an answer ends it.
            if (buffer[3] == buffer[4]) {
                ++answered;
            }
        });
        connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
        for (unsigned i = 0; i < count; ++i) {
            if (!connection.sendCmd("#6", 4)) {
                std::cerr << "not sent\n";
                return 1;
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (answered.load() <= i) {
                if (std::chrono::steady_clock::now() > deadline) {
                    std::cerr << "no answer to command " << i << "\n";
                    return 1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        std::cout << "answered " << count << std::endl;
        while (true) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
