// The table of Chinese characters behind the GBK and Big5 conversions. Its rows are generated
// (scripts/gen_hanzi_table.py); this file only gives them a home.
#include "common/TextCodec.h"

const HANZI_CODE_ROW g_HanziCodeTable[] = {
#include "common/HanziCodeTable.inc"
};

const unsigned g_nHanziCodeTableRows = sizeof(g_HanziCodeTable) / sizeof(g_HanziCodeTable[0]);
