#pragma once

#include <map>
#include <string>
#include <vector>

namespace kyr::test {

// The independent reader and writer of compound files: the gsf program of libgsf.

/// What `gsf list` shows of a compound file: each element by its path ("Table/big") as "d" for a
/// storage or "f" and the size for a stream. gsf shows a storage that holds nothing as "f 0".
std::map<std::string, std::string> GsfList(const std::string& file);
/// The tree as GsfList shows it: storages that hold nothing become "f 0".
std::map<std::string, std::string> AsGsfLists(std::map<std::string, std::string> tree);
/// The bytes of one stream, by its path.
std::string GsfCat(const std::string& file, const std::string& member);
/// Builds a compound file from files and folders, each under its own name.
void GsfCreate(const std::string& file, const std::vector<std::string>& sources);

}  // namespace kyr::test
