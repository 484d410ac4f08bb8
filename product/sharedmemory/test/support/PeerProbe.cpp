// The MicroBlaze side (the simulator's ring side) in a process of its own:
// waits for the Linux side to be ready, takes one command and answers it
// with the ack "ACK:<command>" and one interrupt. Arguments: region file,
// interrupt socket.
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "SimRoot.h"
#include "kxmbsim/MicroBlazeRings.h"
#include "tarvel/system/Exception.h"

namespace {

template <typename Condition>
bool waitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: KxShmPeerProbe <region file> <interrupt socket>\n";
        return 2;
    }
    try {
        kxmbsim::MicroBlazeRings peer(argv[1], argv[2]);
        if (!waitFor([&] { return peer.linkReady(); })) {
            std::cerr << "link never ready\n";
            return 1;
        }
        peer.attach();
        std::optional<std::vector<unsigned char>> command;
        if (!waitFor([&] { return (command = peer.takeCommand()).has_value(); })) {
            std::cerr << "no command\n";
            return 1;
        }
        const std::string text(reinterpret_cast<const char*>(command->data()), // bytes as text
                               ::strnlen(reinterpret_cast<const char*>(command->data()), command->size())); // bytes as text
        if (!peer.produceAck(kxsharedmemory::test::bytes("ACK:" + text))) {
            std::cerr << "ack ring full\n";
            return 1;
        }
        peer.interrupt();
        std::cout << "answered " << text << std::endl;
        return 0;
    } catch (const tarvel::system::Exception& e) {
        std::cerr << tarvel::system::extractErrorMessage(e) << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
