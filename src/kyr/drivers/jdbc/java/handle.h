#pragma once

#include "kyr/drivers/jdbc/java/object.h"

/// The members that every handle class repeats: its class cache, the look-up of its class, the
/// store into the cache and the constructor by which handle methods wrap Java results. Value
/// constructors start from that constructor with nulls, an empty handle, and make their object.
#define KYR_JAVA_HANDLE(Handle, Base)      \
 public:                                   \
  static const ::kyr::JavaClass theClass;  \
  static jclass getMyClass();              \
  /** See `JavaClass::Save`. */            \
  static bool saveClassRef(jclass global); \
  Handle(JNIEnv* environment, jobject object) : Base(environment, object) {}

/// Defines the class cache of a handle class with the Java class's slash name.
#define KYR_JAVA_CLASS(Handle, name)                       \
  constinit const ::kyr::JavaClass Handle::theClass{name}; \
  jclass Handle::getMyClass() {                            \
    ::kyr::PmvThreadAttach attach;                         \
    return theClass.Get(attach.GetEnvironment());          \
  }                                                        \
  bool Handle::saveClassRef(jclass global) { return theClass.Save(global); }

// The methods of a handle class that only call Java come from a table of the class, a macro
// of (X, Handle) with one row a method:
//   X(Handle, result, name, Java signature, (parameters), (arguments))
// The Java method has the name of the handle method and is looked up on the Java class of
// `Handle`, the class that declares it; parameters and result are converted as
// `JavaCall::Invoke` does. A table is expanded once with a declaring macro in the class and
// once with the matching defining macro in a source.

/// Declares the instance method of a row.
#define KYR_JAVA_DECLARE(Handle, Result, name, signature, parameters, arguments) \
  Result name parameters const;

/// Declares the static method of a row.
#define KYR_JAVA_DECLARE_STATIC(Handle, Result, name, signature, parameters, arguments) \
  static Result name parameters;

/// Defines the instance method of a row of `Handle`.
#define KYR_JAVA_DEFINE(Handle, Result, name, signature, parameters, arguments) \
  Result Handle::name parameters const {                                        \
    static constinit const ::kyr::JavaMethod kMethod{#name, signature};         \
    return Invoke<Result>(theClass, kMethod KYR_JAVA_ARGUMENTS arguments);      \
  }

/// Defines the static method of a row of `Handle`; it runs inside a Java frame.
#define KYR_JAVA_DEFINE_STATIC(Handle, Result, name, signature, parameters, arguments)            \
  Result Handle::name parameters {                                                                \
    static constinit const ::kyr::JavaMethod kMethod{#name, signature,                            \
                                                     ::kyr::JavaMethod::Kind::Static};            \
    return ::kyr::JavaCall::InvokeStatic<Result>(theClass, kMethod KYR_JAVA_ARGUMENTS arguments); \
  }

/// Defines a value constructor of `Handle`: from an empty handle it makes a new object of the
/// handle's Java class with the constructor of `signature`, and stays empty when that throws.
#define KYR_JAVA_DEFINE_CONSTRUCTOR(Handle, signature, parameters, arguments)   \
  Handle::Handle parameters : Handle(nullptr, nullptr) {                        \
    static constinit const ::kyr::JavaMethod kConstructor{"<init>", signature}; \
    Construct(theClass, kConstructor KYR_JAVA_ARGUMENTS arguments);             \
  }

/// The arguments of a row after the method, each preceded by a comma.
#define KYR_JAVA_ARGUMENTS(...) __VA_OPT__(, ) __VA_ARGS__

// A getter of a column (or of an output parameter) in a table is written through one of these,
// which makes its rows from its result and the Java result as a signature writes it:
//   G(X, Handle, result, name, Java result)

/// The row of the getter by the index of the column, from 1.
#define KYR_JAVA_BY_INDEX(X, Handle, Result, name, type) \
  X(Handle, Result, name, "(I)" type, (jint column), (column))

/// The row of the getter by the name of the column.
#define KYR_JAVA_BY_NAME(X, Handle, Result, name, type) \
  X(Handle, Result, name, "(Ljava/lang/String;)" type, (const String& column), (column))

/// Both rows.
#define KYR_JAVA_BY_INDEX_AND_NAME(X, Handle, Result, name, type) \
  KYR_JAVA_BY_INDEX(X, Handle, Result, name, type)                \
  KYR_JAVA_BY_NAME(X, Handle, Result, name, type)
