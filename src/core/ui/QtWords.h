// Qt's own words that its Spanish translation does not have yet: the kinds
// of entries the file dialogs list ("Folder", "Drive", "File"…), whose
// texts moved in Qt 6 to a class the installed translation predates.
// Installed after Qt's translation, it answers only for these words and
// leaves every other text to it.
#pragma once
#include <QtCore/QTranslator>

namespace pellavo::ui {

class QtWords final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

}  // namespace pellavo::ui
