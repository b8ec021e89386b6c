#pragma once

#include <cerrno>

#include "embers/Error.h"

// The kind of failure the errno of a failed open or read stands for: a name that leads to nothing
// is notFound, anything else (a directory, no permission, a failing disk) is io.
inline embers::ErrorCode fileErrorCode(int errorNumber) {
    return errorNumber == ENOENT || errorNumber == ENOTDIR ? embers::ErrorCode::notFound
                                                           : embers::ErrorCode::io;
}
