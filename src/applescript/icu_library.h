// The ICU functions the interpreter uses, loaded the first time one is
// needed. Linked the ordinary way, ICU and the C++ library it pulls in cost
// every start of the service a few milliseconds, even for services whose
// script is an executable; most AppleScript text is ASCII and needs no ICU.
#pragma once

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/utext.h>

namespace vantrel::applescript {

// Each name below is a macro of ICU's that adds the library's version
// (ubrk_open is ubrk_open_72), so the members match the exported symbols.
#define VANTREL_ICU_FUNCTIONS(X)                                                                                \
  X(ubrk_open) X(ubrk_close) X(ubrk_setUText) X(ubrk_first) X(ubrk_next) X(ubrk_getRuleStatus) X(utext_openUTF8) \
  X(utext_close) X(u_getIntPropertyValue) X(u_foldCase) X(u_hasBinaryProperty) X(u_charType) X(u_ispunct)      \
  X(u_isUWhiteSpace) X(unorm2_getNFDInstance) X(unorm2_getDecomposition) X(ucnv_open) X(ucnv_close)             \
  X(ucnv_toUChars) X(ucnv_fromUChars) X(ucnv_setFromUCallBack) X(UCNV_FROM_U_CALLBACK_STOP)

struct IcuFunctions {
#define VANTREL_ICU_MEMBER(name) decltype(&::name) name;
  VANTREL_ICU_FUNCTIONS(VANTREL_ICU_MEMBER)
#undef VANTREL_ICU_MEMBER
};

// ICU's common library, opened on the first call.
const IcuFunctions& Icu();

}  // namespace vantrel::applescript
