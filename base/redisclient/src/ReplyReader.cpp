#include "ReplyReader.h"

#include <hiredis/read.h>

#include <new>

namespace redisclient {

// hiredis builds the reply through these callbacks, so the reply is made
// directly as a RedisValue, without a redisReply in between. The root value
// is allocated; the elements of an array live inside their parent, which
// was sized by createArray, so the pointers handed back to hiredis for
// nested arrays stay valid while it fills them. Only the root is ever freed
// (hiredis frees r->reply alone). The callbacks run inside C code: they
// must not throw, and return NULL for "out of memory" instead.
class ReplyBuilder
{
public:
    static void* place(const redisReadTask* task, RedisValue&& value)
    {
        try {
            if (task->parent != nullptr) {
                auto* parent = static_cast<RedisValue*>(task->parent->obj);
                RedisValue& slot = parent->m_elements.at(static_cast<std::size_t>(task->idx));
                slot = std::move(value);
                return &slot;
            }
            return new RedisValue(std::move(value));
        } catch (...) {
            return nullptr;
        }
    }

    static void* createString(const redisReadTask* task, char* text, size_t length)
    {
        try {
            std::string bytes(text, length);
            switch (task->type) {
            case REDIS_REPLY_ERROR: return place(task, RedisValue::error(std::move(bytes)));
            case REDIS_REPLY_STATUS: return place(task, RedisValue::status(std::move(bytes)));
            default: return place(task, RedisValue(std::move(bytes)));
            }
        } catch (...) {
            return nullptr;
        }
    }

    static void* createArray(const redisReadTask* task, int elements)
    {
        try {
            RedisValue array{std::vector<RedisValue>(static_cast<std::size_t>(elements))};
            return place(task, std::move(array));
        } catch (...) {
            return nullptr;
        }
    }

    static void* createInteger(const redisReadTask* task, long long integer)
    {
        return place(task, RedisValue(static_cast<std::int64_t>(integer)));
    }

    static void* createNil(const redisReadTask* task) { return place(task, RedisValue()); }

    static void freeObject(void* root) { delete static_cast<RedisValue*>(root); }
};

namespace {

redisReplyObjectFunctions replyFunctions = {
    ReplyBuilder::createString, ReplyBuilder::createArray, ReplyBuilder::createInteger,
    ReplyBuilder::createNil, ReplyBuilder::freeObject,
};

} // namespace

ReplyReader::ReplyReader()
{
    reset();
}

ReplyReader::~ReplyReader()
{
    if (m_reader != nullptr) {
        redisReaderFree(m_reader);
    }
}

void ReplyReader::reset()
{
    redisReader* fresh = redisReaderCreateWithFunctions(&replyFunctions);
    if (fresh == nullptr) {
        throw std::bad_alloc();
    }
    if (m_reader != nullptr) {
        redisReaderFree(m_reader);
    }
    m_reader = fresh;
}

void ReplyReader::feed(const char* data, std::size_t size)
{
    // A failed feed (out of memory) leaves the reader in its error state,
    // which next() reports.
    redisReaderFeed(m_reader, data, size);
}

ReplyReader::Result ReplyReader::next(RedisValue& reply)
{
    void* root = nullptr;
    if (redisReaderGetReply(m_reader, &root) != REDIS_OK) {
        return Result::Error;
    }
    if (root == nullptr) {
        return Result::Incomplete;
    }
    auto* value = static_cast<RedisValue*>(root);
    reply = std::move(*value);
    delete value;
    return Result::Reply;
}

std::string ReplyReader::errorText() const
{
    return m_reader->errstr;
}

} // namespace redisclient
