#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "embers/Error.h"

// The one place an Assets' names are made normal and compared, for every kind of mount. A normal
// name is its parts joined by "/": no leading, trailing or doubled "/", no "." part, no "..". ""
// is the root.
namespace embers::assets {

// A name a caller gives, made normal: "\" taken for "/", empty and "." parts dropped. An io
// failure for a name that would leave its mount: one with a ".." part or a leading "/" (or "\").
// A zero byte is refused too: no file system could be asked for it.
Result<std::string> normalName(std::string_view name);

// A member name as an archive stores it, made normal the same way into normal, whatever it held
// (a string kept for the next name allocates nothing); false when no request could reach it (a
// ".." part, a zero byte). A leading "/" is dropped: the member is inside the archive whatever
// its name says.
bool normalMemberName(std::string_view stored, std::string& normal);
// Is the stored member name its own normal name, as most are: then normalMemberName would only
// copy it.
bool isNormalMemberName(std::string_view stored);

// The name with its ASCII letters lowered: names equal so fold to the same thing.
std::string foldedName(std::string_view name);

// "dir/name", or name alone in the root.
std::string joinName(std::string_view dir, std::string_view name);

// The folder a normal name is in ("" for the root) and its last part.
std::string_view parentOf(std::string_view name);
std::string_view lastPartOf(std::string_view name);

// Is folded name inside the folded folder dir, at any depth (the root holds every other name)?
// Both are folded already.
bool isInside(std::string_view name, std::string_view dir);

// A link's target resolved against the folder the link is in, within one mount: none when it
// climbs above the mount's root or is absolute.
std::optional<std::string> resolveLink(std::string_view linkName, std::string_view target);

}  // namespace embers::assets
