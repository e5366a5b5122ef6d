/*
 * Checks that cursor moves count just the rows that the condition accepts, although the address
 * book delivers the others too. Of the nicks a to f the rows a, c, e and f remain, numbered 1 to
 * 4. The steps run in sequence on one cursor, each from where the last one left it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/addressbook/address_book_fixture.h"
#include "kyr/cursor/cursor.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;

class AddressBookMoves : public AddressBookTest {
 protected:
  AddressBookMoves() {
    AddPersonalSchemata(books, "Personal");
    for (const char* nick : {"a", "b", "c", "d", "e", "f"})
      books.AddRecord(U("Personal"), {Property("nick", {Value(nick)})});
    // The local condition alone rejects "b" and "d".
    books.SetAppliesFilter(false);
  }
};

TEST_F(AddressBookMoves, CountOnlyTheAcceptedRows) {
  struct Step {
    Position position;
    std::int32_t offset;
    const char* nick;  ///< null: no row
  };
  // Both a cursor with a key set and one that reads the driver directly.
  const std::vector<Step> forwards = {
      {Position::First, 0, "a"},    {Position::Next, 1, "c"},         {Position::Absolute, 2, "c"},
      {Position::Absolute, 1, "a"}, {Position::Relative, 2, "e"},     {Position::Absolute, 4, "f"},
      {Position::Absolute, 3, "e"}, {Position::Absolute, 5, nullptr},
  };
  // Relative -1 from "e" has to pass over the rejected "d" to reach "c".
  const std::vector<Step> backwards = {
      {Position::Last, 0, "f"},  {Position::Prior, 1, "e"},     {Position::Relative, -1, "c"},
      {Position::First, 0, "a"}, {Position::Prior, 1, nullptr},
  };
  for (const std::uint16_t options :
       {std::uint16_t{0},
        CursorOptions{CursorOption::ForwardOnly, CursorOption::ReadOnly}.ToBits()}) {
    CursorRef cursor =
        Open("SELECT Nick FROM Personal.Contacts WHERE Nick <> 'b' AND Nick <> 'd'", options);
    std::vector<Step> steps = forwards;
    // The forward-only cursor skips these steps but still has to take the numbered jumps back
    // among the forward ones, such as from row 4 to row 3.
    if (options == 0) steps.insert(steps.end(), backwards.begin(), backwards.end());
    for (const Step& step : steps) {
      const bool found = cursor->Move(step.position, step.offset);
      EXPECT_EQ(found, step.nick != nullptr)
          << static_cast<int>(step.position) << " " << step.offset << " options " << options;
      // EXPECT_EQ does not end the step, so a row found against expectation must not reach the
      // comparison with a null nick.
      if (found && step.nick) {
        EXPECT_EQ(RowOf(*cursor, {"Nick"})[0], step.nick)
            << static_cast<int>(step.position) << " " << step.offset << " options " << options;
      }
    }
  }
}

}  // namespace
}  // namespace kyr::test
