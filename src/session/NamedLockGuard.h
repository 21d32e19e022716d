// Holds one of a connection's named locks for a scope.
#pragma once

#include <string>

#include "session/PTZControlClass.h"

class CNamedLockGuard {
public:
    CNamedLockGuard(CPTZControlClass& conn, const char* name) : m_conn(conn), m_name(name) { m_conn.Lock(m_name); }
    ~CNamedLockGuard() { m_conn.Unlock(m_name); }
    CNamedLockGuard(const CNamedLockGuard&) = delete;
    CNamedLockGuard& operator=(const CNamedLockGuard&) = delete;

private:
    CPTZControlClass& m_conn;
    std::string m_name;
};
