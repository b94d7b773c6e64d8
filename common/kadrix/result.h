// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Below the windows, a call that can fail gives back its value or, in its
// place, why it failed: the caller decides what the failure means (a skin
// that is not worn, a message in the error report, a program that stops).
// Exceptions are kept for what ends a window's action at its boundary: an
// Error the user is shown as it stands, and Cancelled (kadrix/error.h).

#include <QString>

#include <tl/expected.hpp>

#include <type_traits>
#include <utility>

namespace kadrix {

// E is the text of the failure, or a small struct that carries it with what
// a caller needs to tell failures apart (the errno of a file, the line of a
// skin file).
template <typename T, typename E = QString> using Result = tl::expected<T, E>;

// The failed side of a Result: `return failure(text);`.
template <typename E> tl::unexpected<std::decay_t<E>> failure(E&& error)
{
    return tl::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

} // namespace kadrix
