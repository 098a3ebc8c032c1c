// Everything the program prints goes through here: one formatted text, one
// output call, on the console before the program goes on.
#ifndef QUELLMARK_FILEJOB_REPORT_H
#define QUELLMARK_FILEJOB_REPORT_H

#if defined(__GNUC__)
#define QUELLMARK_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define QUELLMARK_PRINTF_FORMAT(f, a)
#endif

// Formats as printf does and writes the result with one output call.
void Report(const char* format, ...) QUELLMARK_PRINTF_FORMAT(1, 2);

#endif
