// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A library opened when first needed rather than with the program, and the
// functions found in it.

#include "kadrix/result.h"

#include <QLibrary>
#include <QString>

#include <type_traits>

namespace kadrix {

// Opens fileName and has findAll(lib, find) call find(lib.member, "name") for
// each function Functions holds. Fails with the library's name and why: it
// would not load, or the first function it lacks. Never unloaded: QLibrary
// leaves a library loaded when it goes.
template <typename Functions, typename FindAll>
Result<Functions> openLibrary(const QString& fileName, FindAll findAll)
{
    QLibrary library(fileName);
    if (!library.load())
        return failure(QStringLiteral("Cannot load %1: %2").arg(fileName, library.errorString()));
    Functions functions{};
    QString missing;
    const auto find = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        if (!function && missing.isEmpty())
            missing = QString::fromLatin1(name);
    };
    findAll(functions, find);
    if (!missing.isEmpty())
        return failure(QStringLiteral("Cannot load %1: it has no %2").arg(fileName, missing));
    return functions;
}

} // namespace kadrix
