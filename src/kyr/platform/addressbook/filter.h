#pragma once

#include <memory>
#include <vector>

#include "kyr/platform/addressbook/records.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// A search filter of the address-book services, read from its text and tested on records.
///
/// A term is "(p=v)", "(p<=v)" or "(p>=v)": some value of the property p equals v, or is at
/// most or at least v. "(&" and "(|" begin the conjunction and the disjunction of the terms
/// that follow up to their ")", "(!" the negation of the one term that follows; a group of
/// terms in parentheses of its own, "((p=v)(q=w))", is their conjunction. In v an unescaped
/// '*' stands, after '=', for any run of characters, so "(p=*)" asks for any value; after
/// "<=" and ">=" a lone '*' stands above every text. In names and values a backslash and two
/// hex digits stand for the character of that code, so "\2a" is a plain '*'.
///
/// Texts compare without regard to case, by their upper-case forms, UTF-16 unit by unit (each
/// unit in upper case by `ToUpperUnit`), as the conditions on rows compare them; an empty text or
/// a value that is no text counts as no value.
class AddressBookFilter {
 public:
  /// An empty text is the filter that every record passes. Throws `IllegalArgumentException`
  /// for a text that is no filter.
  explicit AddressBookFilter(const wum::OUString& text);
  AddressBookFilter(AddressBookFilter&&) noexcept;
  AddressBookFilter& operator=(AddressBookFilter&&) noexcept;
  ~AddressBookFilter();

  bool Matches(const std::vector<AddressBookPropertyValues>& record) const;

  /// The text of an address-book value, in the upper-case form by which the services compare
  /// and sort; empty for no value.
  static wum::OUString Folded(const XaqAny& value);

  struct Node;

 private:
  std::unique_ptr<Node> root_;
};

}  // namespace kyr
