#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kyr/drivers/jdbc/java/sql_connection.h"
#include "support/temp_dir.h"

namespace kyr::test {

/// The handle classes on the VM that the library starts, with H2 on its class path.
class JavaHandles : public ::testing::Test {
 protected:
  void SetUp() override;

  /// The class name of the exception that the thread's slot holds, which it takes; empty when
  /// the slot is empty.
  static std::string Thrown();
  /// Whether the slot holds an exception of class `name` or of a class derived from it; takes
  /// the exception.
  static bool ThrownIs(const std::string& name);
  /// The text that Java's toString gives for the handle's object; "null" for none.
  static std::string Text(const java_lang_Object* handle);
  /// The text of the Java method `name`, without arguments, called on the object through
  /// java.lang.reflect: a path to Java that shares nothing with the handle methods.
  static std::string Reflect(const java_lang_Object& handle, const std::string& name);

  /// A connection to a fresh H2 database of the test's own, as "sa" with `password`.
  std::unique_ptr<java_sql_Connection> ConnectH2(const std::string& password = "");
  std::string H2Url() const { return "jdbc:h2:" + (dir_ / "db"); }

  TempDir dir_;
};

}  // namespace kyr::test
