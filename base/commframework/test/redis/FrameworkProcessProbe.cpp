// A framework process reduced to its frame: it initialises the framework
// process (which connects to the local Redis servers named by the
// environment), runs until it is asked to stop, and tells on stdout what
// stopped it. Exit code 1 when the start failed or an exception stopped it.
//
//   FAILED <message>          the start failed with a CommunicationException
//   RUNNING                   started
//   COMMUNICATION <message>   a CommunicationException stopped it
//   OTHER                     another exception stopped it

#include <iostream>

#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/Process.h"
#include "tarvel/system/Process.h"
#include "tarvel/system/ProtectedRun.h"

int main(int argc, const char** argv)
{
    std::shared_ptr<tarvel::system::ScopedProcessShutdown<tarvel::commframework::Process>> guard;
    try {
        guard = tarvel::commframework::Process::get().init(argc, argv, 2);
    } catch (const tarvel::commframework::CommunicationException& e) {
        std::cout << "FAILED " << tarvel::system::extractErrorMessage(e) << std::endl;
        return 1;
    }
    std::cout << "RUNNING" << std::endl;
    auto& frame = tarvel::system::Process::get();
    frame.waitForStop();
    const auto escaped = frame.getExceptionList().getList();
    for (const auto& exception : escaped) {
        try {
            std::rethrow_exception(exception);
        } catch (const tarvel::commframework::CommunicationException& e) {
            std::cout << "COMMUNICATION " << tarvel::system::extractErrorMessage(e) << std::endl;
        } catch (...) {
            std::cout << "OTHER" << std::endl;
        }
    }
    guard.reset();
    return escaped.empty() ? 0 : 1;
}
