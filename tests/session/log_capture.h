// Switches the debug log's file sink on into a directory of its own for the object's lifetime, so
// that a test can read the lines the code under test wrote.
#pragma once

#include <string>

#include "common/debug_util.h"
#include "test_util.h"

class LogCapture {
public:
    LogCapture() { DebugSetMode(1, m_dir.path().c_str()); }
    ~LogCapture() { DebugSetMode(0, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged so far.
    std::string Text() const {
        std::string all;
        for (const std::string& name : m_dir.List()) all += qxtest::ReadFile(m_dir.File(name));
        return all;
    }
    bool Contains(const std::string& piece) const { return Text().find(piece) != std::string::npos; }

private:
    qxtest::TempDir m_dir;
};
