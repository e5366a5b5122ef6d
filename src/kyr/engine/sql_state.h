#pragma once

namespace kyr {

/// The SQLSTATEs that the engine and its drivers set themselves. Any other SQLSTATE in a status
/// comes from a client as it reported it.
namespace sqlstate {

inline constexpr char kWarning[] = "01000";
inline constexpr char kTruncated[] = "01004";
/// An option value that the driver replaced by one it supports.
inline constexpr char kValueChanged[] = "01S02";
inline constexpr char kCannotConnect[] = "08001";
/// A number that does not fit its column or its binding.
inline constexpr char kOutOfRange[] = "22003";
/// A user name or password that is refused or cannot be sent.
inline constexpr char kInvalidLogin[] = "28000";
/// An object that another user, cursor or process holds.
inline constexpr char kInUse[] = "40001";
/// A statement or file that cannot be read, or an access that is refused.
inline constexpr char kSyntaxOrAccess[] = "42000";
/// A name that is taken, or an object that may not be reached.
inline constexpr char kExistsOrDenied[] = "42001";
/// A table, index, relation, file or document that is not there.
inline constexpr char kNotFound[] = "S0002";
inline constexpr char kColumnNotFound[] = "S0022";
inline constexpr char kGeneralError[] = "S1000";
inline constexpr char kInvalidArgument[] = "S1009";
/// An operation out of order, mostly on a closed object.
inline constexpr char kSequenceError[] = "S1010";
inline constexpr char kInvalidParameterNumber[] = "S1093";
/// A function that the driver or data source does not offer.
inline constexpr char kNotCapable[] = "S1C00";

}  // namespace sqlstate

}  // namespace kyr
