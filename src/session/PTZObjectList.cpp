#include "session/PTZObjectList.h"

CPTZObjectList g_PTZObjectList;

CPTZObjectList::CPTZObjectList() = default;

CPTZObjectList::~CPTZObjectList() { ReleaseAll(-1); }

void CPTZObjectList::ClearCallbackTables() {}

int CPTZObjectList::ReleaseAll(int /*timeoutMs*/) { return 0; }
