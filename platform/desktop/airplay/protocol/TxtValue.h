#pragma once

// One value of a receiver's DNS-SD TXT record. Keys are compared
// case-insensitively, as DNS-SD asks; values are taken as given. Plain
// function; no I/O.

#include <QString>

#include <map>
#include <string>

namespace desktop::airplay {

// The value of `lowerCaseKey`; empty when the record has no such key. Of
// keys that differ only in case, the first in the record's order counts.
QString txtValue(const std::map<std::string, std::string>& txt, const std::string& lowerCaseKey);

}  // namespace desktop::airplay
