#pragma once

#include "kyr/drivers/jdbc/java/object.h"

/// The members that every handle class repeats: its class cache, the look-up of its class and
/// the constructor by which handle methods wrap Java results.
#define KYR_JAVA_HANDLE(Handle, Base)                                        \
 public:                                                                     \
  static const ::kyr::JavaClass theClass;                                    \
  static jclass getMyClass();                                                \
  Handle(JNIEnv* environment, jobject object) : Base(environment, object) {} \
                                                                             \
 protected:                                                                  \
  Handle() = default;                                                        \
                                                                             \
 public:

/// Defines the class cache of a handle class with the Java class's slash name.
#define KYR_JAVA_CLASS(Handle, name)                       \
  constinit const ::kyr::JavaClass Handle::theClass{name}; \
  jclass Handle::getMyClass() {                            \
    ::kyr::PmvThreadAttach attach;                         \
    return theClass.Get(attach.GetEnvironment());          \
  }
