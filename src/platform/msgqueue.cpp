/*
 * Guards a list and an open flag with one mutex, so a post is either refused or kept until Peek or
 * Close takes it out.
 */
#include "platform/msgqueue.h"

namespace plat {

void ThreadMessageQueue::Open() {
    std::lock_guard<std::mutex> g(m_lock);
    m_open = true;
}

std::vector<ThreadMessage> ThreadMessageQueue::Close() {
    std::lock_guard<std::mutex> g(m_lock);
    // Flag and list change under one lock, so no post can land after the copy and be missed.
    m_open = false;
    std::vector<ThreadMessage> left(m_messages.begin(), m_messages.end());
    m_messages.clear();
    return left;
}

bool ThreadMessageQueue::Post(const ThreadMessage& message) {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_open) return false;
    m_messages.push_back(message);
    return true;
}

bool ThreadMessageQueue::Peek(ThreadMessage* out) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_messages.empty()) return false;
    *out = m_messages.front();
    m_messages.pop_front();
    return true;
}

}  // namespace plat
