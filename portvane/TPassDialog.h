#pragma once

#include "TUserDirectory.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
struct TdxEditStyleController;
struct TImageList;

// The login: a user of the database and a password, checked against the
// user's stored hash. A wrong password says so and lets the user try again,
// three tries in all; after the third the dialog is rejected.
class TPassDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxTries = 3;

    TPassDialog(const TUserDirectory& directory, const QList<TUserEntry>& users, const TdxEditStyleController& style,
                const TImageList& images);

    TLoggedUser LoggedUser() const { return user_; }

    QComboBox* cmbUser;
    QLineEdit* txtPassword;

public slots:
    void accept() override;

private:
    const TUserDirectory& directory_;
    TLoggedUser user_;
    int wrongTries_ = 0;
};
