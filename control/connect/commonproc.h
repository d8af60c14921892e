#pragma once

#include "control/connect/adoexistconnection.h"
#include "control/connect/hostapplication.h"
#include "control/connect/records.h"

#include <QImage>
#include <QList>
#include <QStringList>

#include <memory>

class TRemoteConnection;

// A list of 16x16 icons; tree views and lists store indices into it.
using ImageList = QList<QImage>;

// The control's shared data: connections, PDM metadata, the CAPP class model and the flags of
// the running configurator. One exists from implCreate to implDestroy; every part reads it.
// Arrays are lists; their counts are their sizes.
struct TCommonProc {
    TCommonProc();
    ~TCommonProc();
    TCommonProc(const TCommonProc &) = delete;
    TCommonProc &operator=(const TCommonProc &) = delete;

    ImageList OrvantTypesImageList;  // the default icons first, then the type icons
    ImageList OrvantLinksImageList;
    ImageList DefaultOrvantTypesImageList;  // fixed: three default type icons

    QList<TOrvantElementType> OrvantTypes;
    QList<TOrvantLinkType> OrvantLinks;
    QList<TOrvantAttrElement> OrvantAttributes;

    QList<TGelvorClassElement> GelvorClasses;
    QList<TGelvorFilterElement> GelvorFilters;
    QStringList GelvorAttributeNames;  // distinct over all classes, first-seen order, any case

    bool TablesLocked = false;
    bool LoginPrompt = false;
    QString SqlLogin;
    QString SqlPassword;
    QString UserName;
    QString CurrentDB;
    QStringList DBList;
    QStringList ValidationErrors;  // each message once, compared without regard to case
    QString DefaultDB;
    qint32 NextA3Id = 0;
    qint32 NextA5Id = 0;
    bool SavedSaveButtonState = false;
    bool Loading = false;

    std::unique_ptr<TRemoteConnection> RemoteConnection;
    std::unique_ptr<TADOExistConnection> DBConnection;
    ComPtr<IApplication_> HostApp;

    // Adds a message to ValidationErrors unless it is there already (without regard to case).
    void addValidationError(const QString &message);
    // Sends "OrvantXConfig: " + text to the host's diagnostic operation (nothing without a
    // host). Like every host call, a failure raises ComError in the caller.
    void hostDiagnostic(const QString &text) const;
    // The host's main window, owner of message boxes; null without a host.
    QWidget *hostWindow() const;
};
