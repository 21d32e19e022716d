// A message queue that belongs to one worker thread, in place of thread messages: other threads
// post to it, the worker takes one message at a time without waiting. Posting to a queue that is
// not open fails, as posting to a thread that has no queue (or no longer runs) does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace plat {

// The first message number free for the application's own messages (WM_USER).
constexpr uint32_t kFirstUserMessage = 0x0400;

struct ThreadMessage {
    uint32_t message = 0;
    void* data = nullptr;  // owned by the queue's thread once posted
    size_t length = 0;
};

class ThreadMessageQueue {
public:
    // Accepts posts from now on (again). Opening an open queue changes nothing.
    void Open();
    // Accepts no more posts and hands back the messages nobody took, oldest first.
    std::vector<ThreadMessage> Close();
    // Appends a message; false (the caller keeps what it posted) when the queue is not open.
    bool Post(const ThreadMessage& message);
    // Takes the oldest message without waiting; false when there is none.
    bool Peek(ThreadMessage* out);

private:
    std::mutex m_lock;
    std::deque<ThreadMessage> m_messages;
    bool m_open = false;
};

}  // namespace plat
