#pragma once
// The one place that pulls in the ODBC headers. On Windows <windows.h> must
// come first: the ODBC headers rely on its types.
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
