// A desktop for tests: it records every alert, notice, dialog, chooser and hand-off the code under test asks
// for and answers as the test says, so nothing waits on a window and nothing leaves the process. It installs
// itself for its own lifetime and puts back the desktop that was there before.
#pragma once

#include "platform/foundation/desktop.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <vector>

namespace kxtest {

class DesktopDouble final : public kx::Desktop {
public:
    DesktopDouble() = default;
    DesktopDouble(const DesktopDouble&) = delete;
    DesktopDouble& operator=(const DesktopDouble&) = delete;

    // What the code asked for, in order.
    std::vector<kx::Alert> alerts;
    std::vector<QObject*> alertWindows;
    std::vector<kx::Alert> notices;
    std::vector<QObject*> dialogs;
    std::vector<kx::FileChooser> choosers;
    std::vector<QUrl> openedAddresses;
    QStringList revealedFiles;

    // How it answers. Unset, an alert takes its escape answer (the button a person pressing Escape gets), a
    // dialog is rejected (0), a chooser is cancelled.
    std::function<kx::AlertAnswer(const kx::Alert&)> answerAlert;
    std::function<int(QObject* dialog)> answerDialog;
    std::function<QStringList(const kx::FileChooser&)> answerOpen;
    std::function<QString(const kx::FileChooser&)> answerSave;
    bool addressesOpen = true;  // whether the browser takes an address
    bool filesReveal = true;    // whether the file manager shows a file

    // The clocks: the system's unless set.
    std::function<std::chrono::milliseconds()> steadyClock;
    std::function<QDateTime()> wallClock;

    // Answers every later alert by the button with this title (the escape answer when none has it).
    void answerAlertsWith(const QString& buttonTitle) {
        answerAlert = [buttonTitle](const kx::Alert& alert) {
            kx::AlertAnswer answer;
            for (std::size_t i = 0; i < alert.buttons.size(); ++i)
                if (alert.buttons[i].title == buttonTitle)
                    answer.button = int(i);
            if (answer.button < 0)
                answer.button = kx::escapeButtonIndex(alert);
            answer.checkboxChecked = alert.checkboxChecked;
            return answer;
        };
    }

    // The addresses handed to the browser so far, as text.
    QStringList openedAddressTexts() const {
        QStringList texts;
        for (const QUrl& address : openedAddresses)
            texts << address.toString();
        return texts;
    }

    // The messages of the alerts shown so far.
    QStringList alertMessages() const {
        QStringList messages;
        for (const kx::Alert& alert : alerts)
            messages << alert.message;
        return messages;
    }

    kx::AlertAnswer alert(QObject* window, const kx::Alert& alert) override {
        alerts.push_back(alert);
        alertWindows.push_back(window);
        if (answerAlert)
            return answerAlert(alert);
        kx::AlertAnswer answer;
        answer.button = kx::escapeButtonIndex(alert);
        answer.checkboxChecked = alert.checkboxChecked;
        return answer;
    }
    void notice(QObject*, const kx::Alert& alert) override { notices.push_back(alert); }
    int runDialog(QObject* dialog) override {
        dialogs.push_back(dialog);
        return answerDialog ? answerDialog(dialog) : 0;
    }
    QStringList chooseFilesToOpen(QObject*, const kx::FileChooser& chooser) override {
        choosers.push_back(chooser);
        return answerOpen ? answerOpen(chooser) : QStringList();
    }
    QString chooseFileToSave(QObject*, const kx::FileChooser& chooser) override {
        choosers.push_back(chooser);
        return answerSave ? answerSave(chooser) : QString();
    }
    bool openAddress(const QUrl& address) override {
        openedAddresses.push_back(address);
        return addressesOpen;
    }
    bool revealFile(const QString& path) override {
        revealedFiles << path;
        return filesReveal;
    }
    std::chrono::milliseconds steadyNow() const override {
        if (steadyClock)
            return steadyClock();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }
    QDateTime currentDateTime() const override { return wallClock ? wallClock() : QDateTime::currentDateTime(); }

private:
    kx::DesktopScope m_scope{*this};
};

}  // namespace kxtest
