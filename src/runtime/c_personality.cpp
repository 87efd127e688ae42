// The personality routine of C frames, as the C++ one.
//
// Link-time optimisation marks some of our C++ functions, those with clean-ups and no catch,
// with the C personality, and that brings the library's own routine (1.5 KB). Their tables
// are the C++ compiler's, in the format both routines read, so the C++ routine runs their
// clean-ups just as well, and those of a C frame compiled with -fexceptions too.
#include <unwind.h>

extern "C" {

_Unwind_Reason_Code __gxx_personality_v0(int version, _Unwind_Action actions, _Unwind_Exception_Class kind,
                                         _Unwind_Exception* exception, _Unwind_Context* context);

// Kept through link-time optimisation, which sees no call: only the unwind tables name it.
__attribute__((used)) _Unwind_Reason_Code __gcc_personality_v0(int version, _Unwind_Action actions,
                                                                _Unwind_Exception_Class kind,
                                                                _Unwind_Exception* exception,
                                                                _Unwind_Context* context) {
  return __gxx_personality_v0(version, actions, kind, exception, context);
}

}
