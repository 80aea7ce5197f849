#pragma once

#include "DialogPilot.h"

// Steps that answer the start-up library's dialogs.
namespace portvanesteps {

// Database choice: picks row, types the password (server kinds) and presses OK.
TDialogPilot::TStep Choose(int row, const QString& password = {}, const QString& screenshot = {});
TDialogPilot::TStep CancelDialog(const QString& screenshot = {});
// Login: picks the user by name, types the password and presses OK.
TDialogPilot::TStep LogIn(const QString& user, const QString& password, const QString& screenshot = {});

}  // namespace portvanesteps
