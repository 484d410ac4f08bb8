#include "helper/PushValueConnector.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "device/ExceptionText.h"

namespace businesslogic::vtx::helper {

namespace {

constexpr std::size_t kPoolThreads = 4;

} // namespace

struct PushValueConnector::Pool
{
    boost::asio::thread_pool threads{kPoolThreads};
};

PushValueConnector::PushValueConnector(hw::IHardware& hardware, IBusiness& business)
    : m_hardware(hardware), m_pool(std::make_unique<Pool>())
{
    registerBlToPushValues(business);
}

PushValueConnector::~PushValueConnector()
{
    unregisterPushValues();
}

void PushValueConnector::registerBlToPushValues(IBusiness& business)
{
    KX_BL_LOG(info, "registerBlToPushValues ");
    // The driver calls this holding its callback lock: it only posts.
    m_hardware.registerMeasurmentsUpdatedCb([pool = m_pool.get(), &business] {
        boost::asio::post(pool->threads, [&business] {
            // An exception leaving a pool thread would end the process; one
            // failed check must not stop the following ones, nor flood the
            // log at the pace of the measurement cycles.
            try {
                business.checkMeasuredValues();
            } catch (...) {
                KX_BL_LOG_1MIN(error, "checkMeasuredValues failed: " << currentExceptionText());
            }
        });
    });
}

void PushValueConnector::unregisterPushValues()
{
    KX_BL_LOG(info, "unregisterPushValues ");
    // Returns once a running announcement is done; the old callback is
    // never called afterwards, so nothing is posted after the join.
    m_hardware.registerMeasurmentsUpdatedCb([] {});
    m_pool->threads.join();
}

} // namespace businesslogic::vtx::helper
