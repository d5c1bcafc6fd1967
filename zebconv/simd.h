// Whether the converter's SSE2 code is built: on x86-64, where every
// processor has SSE2, unless ZEBCONV_PLAIN_ONLY asks for the plain code
// alone (to test it there). The plain code is kept beside each SSE2 part
// and tested for the same bytes.
#pragma once

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(ZEBCONV_PLAIN_ONLY)
#define ZEBCONV_SSE2 1
#else
#define ZEBCONV_SSE2 0
#endif
