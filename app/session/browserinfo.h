#pragma once

#include "platform/browserfamily.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The browser that runs the extension, in the words the screens use where the product names
// Safari: its name (the Name of its desktop entry), its family and that family's menu path, as
// translatable phrases. The singleton `BrowserInfo` of the module Lumavesper.Session; each QML
// engine makes its own from the settings when first used. Screens build their sentences with the
// phrases as arguments, for example qsTr("Set up %1").arg(BrowserInfo.name).
class BrowserInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool known READ known CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString sentenceName READ sentenceName CONSTANT)
    Q_PROPERTY(Browsers::Family family READ family CONSTANT)
    Q_PROPERTY(QString extensionsPath READ extensionsPath CONSTANT)
    Q_PROPERTY(QString toolbar READ toolbar CONSTANT)
    Q_PROPERTY(QString settingsButton READ settingsButton CONSTANT)
    Q_PROPERTY(QString extensionPage READ extensionPage CONSTANT)

public:
    // The browser of the LUMAVESPER_BROWSER setting, else the desktop's default web browser.
    explicit BrowserInfo(QObject *parent = nullptr);
    // A browser with this entry name (empty: unknown) and family.
    BrowserInfo(const QString &entryName, Browsers::Family family, QObject *parent = nullptr);

    // Starts finding the browser of the settings on a thread of its own, for the first
    // BrowserInfo made from the settings afterwards: finding the desktop's default web browser
    // reads its MIME associations and desktop entries, which can then overlap other start-up
    // work. Later ones look again, as without it.
    static void lookUpAhead();

    // Whether the browser's name is known.
    [[nodiscard]] bool known() const;
    // Inside a sentence: "Firefox", or "your browser".
    [[nodiscard]] QString name() const;
    // At the start of a sentence: "Firefox", or "Your browser".
    [[nodiscard]] QString sentenceName() const;
    [[nodiscard]] Browsers::Family family() const;
    // Where the extensions are: "Menu (☰) › Add-ons and themes › Extensions",
    // "Menu (⋮) › Extensions › Manage Extensions", or "the browser’s extensions page".
    [[nodiscard]] QString extensionsPath() const;
    // "Firefox’s toolbar", or "the browser’s toolbar".
    [[nodiscard]] QString toolbar() const;
    // The button that opens the extensions: "Open Firefox Settings", or "Open Browser Settings".
    [[nodiscard]] QString settingsButton() const;

    // Where the family gets the extension (a setting per family), else the service's download
    // page; empty when neither is usable.
    [[nodiscard]] QString extensionPage() const;

    // The help alert shown when the extensions page cannot be opened.
    [[nodiscard]] QString enableHelpTitle() const;
    // Ends with description in parentheses.
    [[nodiscard]] QString enableHelpBody(const QString &description) const;

private:
    QString m_name;
    Browsers::Family m_family = Browsers::Family::Unknown;
};
