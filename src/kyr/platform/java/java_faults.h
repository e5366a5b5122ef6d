#pragma once

#include <cstdint>
#include <string>

namespace kyr::sys {

/// Which Java call of the calling thread throws in place of running.
struct JavaFaultPlan {
  /// The counted call that throws, from 1; 0 never.
  std::uint64_t nth = 0;
  /// When set, only the calls of methods whose printed form ("public abstract int
  /// java.sql.ResultSetMetaData.getScale(int) throws java.sql.SQLException") holds this text
  /// are counted.
  const char* method = nullptr;
};

/// Starts counting, from 0, the Java code that the calling thread runs through the JNI: every
/// method call (instance, non-virtual and static, of each result type and argument form) and
/// every object construction. The JNI calls of native methods that run inside those calls, the
/// VM's own, are not the library's and are neither counted nor struck, unless a
/// `JavaFaultsFromNative` marks them. The plan's call does not run: it throws a
/// java.sql.SQLException whose message names its number, with SQLSTATE "08S01" (the connection was
/// lost) when it is a call on a java.sql.ResultSet, a fetch, and "HY000" otherwise, and gives a
/// zero result. Replaces the plan in force. Calls of other threads are neither counted nor struck.
///
/// Without a plan the thread calls the VM directly: the counting calls are put in its JNI
/// function table for the plan's life alone.
void InjectJavaFaults(const JavaFaultPlan& plan);
/// Stops counting and striking on the calling thread.
void StopJavaFaults();
/// The calls counted since InjectJavaFaults, the struck one included.
std::uint64_t CountedJavaCalls();
/// Whether the plan's call was reached and threw.
bool JavaFaultStruck();
/// The method of the struck call as Java prints it ("public abstract void
/// java.sql.Connection.commit() throws java.sql.SQLException"); empty before it.
std::string StruckJavaCall();

/// Marks, for its scope, the library's own code that Java calls back (through a native method)
/// as making the library's calls again.
class JavaFaultsFromNative {
 public:
  JavaFaultsFromNative();
  JavaFaultsFromNative(const JavaFaultsFromNative&) = delete;
  JavaFaultsFromNative& operator=(const JavaFaultsFromNative&) = delete;
  ~JavaFaultsFromNative();

 private:
  bool outer_;
};

/// Injects Java faults for its lifetime.
class ScopedJavaFaults {
 public:
  explicit ScopedJavaFaults(const JavaFaultPlan& plan) { InjectJavaFaults(plan); }
  ScopedJavaFaults(const ScopedJavaFaults&) = delete;
  ScopedJavaFaults& operator=(const ScopedJavaFaults&) = delete;
  ~ScopedJavaFaults() { StopJavaFaults(); }
};

}  // namespace kyr::sys
