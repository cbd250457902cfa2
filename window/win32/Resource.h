// Resource identifiers shared by DRVCHECK.rc and the code that loads them.
#pragma once

#define IDI_FORM1 1
