// The two parsers of untrusted FTP text: the device's URL and the server's replies.
#include "ftp/ftpreply.h"
#include "ftp/ftpurl.h"

#include <QtTest>

class TestFtpParsers : public QObject
{
    Q_OBJECT
private slots:
    void parseFtpUrl_data();
    void parseFtpUrl();
    void replyLinesAndTheirBounds();
    void pasvEpsvSizeReplies_data();
    void pasvEpsvSizeReplies();
};

void TestFtpParsers::parseFtpUrl_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");
    struct {
        const char *pszTag;
        QByteArray baUrl;
        bool bOk;
        QString strUser, strPassword, strHost;
        int iPort;
        QString strPath;
    } const rows[] = {
        // A wrong pattern order would read "user:pass@host" as a host name and connect nowhere.
        {"all fields", "ftp://root:admk@192.168.1.20:2121/upgrade/fw.img", true, "root", "admk", "192.168.1.20", 2121,
         "/upgrade/fw.img"},
        {"host, port, path", "ftp://10.0.0.7:21/log/messages", true, "", "", "10.0.0.7", 21, "/log/messages"},
        {"user, password, host, path", "ftp://u:p@10.0.0.7/a.bin", true, "u", "p", "10.0.0.7", 21, "/a.bin"},
        {"host and path", "ftp://10.0.0.7/a.bin", true, "", "", "10.0.0.7", 21, "/a.bin"},
        {"mixed-case scheme", "FtP://10.0.0.7/a.bin", true, "", "", "10.0.0.7", 21, "/a.bin"},
        {"upper-case scheme", "FTP://h:1/x", true, "", "", "h", 1, "/x"},
        // The password may hold ':' and '/', the user may not hold ':'.
        {"password with colon and slash", "ftp://u:p:a/ss@h:33/f", true, "u", "p:a/ss", "h", 33, "/f"},
        // An image name with blanks is stored whole, never cut at its first blank.
        {"path keeps its blanks", "ftp://h:21/fw image v2.img", true, "", "", "h", 21, "/fw image v2.img"},
        {"blanks at the end dropped", "ftp://h:21/fw.img \r\n", true, "", "", "h", 21, "/fw.img"},
        {"hash and percent", "ftp://u:p@h/a#b 50%.img", true, "u", "p", "h", 21, "/a#b 50%.img"},
        {"blank before the path", "ftp://h:21 /fw.img", true, "", "", "h", 21, "/fw.img"},
        {"host of 23", "ftp://" + QByteArray(23, 'h') + "/f", true, "", "", QString(23, 'h'), 21, "/f"},
        {"user and password of 127", "ftp://" + QByteArray(127, 'u') + ':' + QByteArray(127, 'p') + "@h/f", true,
         QString(127, 'u'), QString(127, 'p'), "h", 21, "/f"},
        {"path of 255", "ftp://h/" + QByteArray(254, 'x'), true, "", "", "h", 21, "/" + QString(254, 'x')},
        {"UTF-8 path", "ftp://h/\xe5\x9b\xba\xe4\xbb\xb6.img", true, "", "", "h", 21,
         QString::fromUtf8("/\xe5\x9b\xba\xe4\xbb\xb6.img")},
        // Device strings end at their zero byte; what follows belongs to no field.
        {"zero byte ends the text", QByteArray("ftp://h:21/fw.img\0junk", 22), true, "", "", "h", 21, "/fw.img"},
        {"no scheme", "10.0.0.7/a.bin", false, {}, {}, {}, 0, {}},
        {"other scheme", "http://10.0.0.7/a.bin", false, {}, {}, {}, 0, {}},
        {"scheme only", "ftp://", false, {}, {}, {}, 0, {}},
        {"empty", "", false, {}, {}, {}, 0, {}},
        {"host of 24", "ftp://" + QByteArray(24, 'h') + "/f", false, {}, {}, {}, 0, {}},
        {"host of 24 with port", "ftp://" + QByteArray(24, 'h') + ":21/f", false, {}, {}, {}, 0, {}},
        {"user of 128", "ftp://" + QByteArray(128, 'u') + ":p@h/f", false, {}, {}, {}, 0, {}},
        {"password of 128", "ftp://u:" + QByteArray(128, 'p') + "@h/f", false, {}, {}, {}, 0, {}},
        // A cut path would store the image under another name.
        {"path of 256", "ftp://h/" + QByteArray(255, 'x'), false, {}, {}, {}, 0, {}},
        {"host without path", "ftp://10.0.0.7", false, {}, {}, {}, 0, {}},
        {"empty host", "ftp:///a.bin", false, {}, {}, {}, 0, {}},
        // A line break in a field would append FTP commands of the URL author's choosing.
        {"line break in the user", "ftp://a\r\nDELE x:p@h/f", false, {}, {}, {}, 0, {}},
        {"line break in the path", "ftp://h/f\r\nDELE x", false, {}, {}, {}, 0, {}},
        {"port beyond 65535", "ftp://h:70000/f", false, {}, {}, {}, 0, {}},
        {"port 0", "ftp://h:0/f", false, {}, {}, {}, 0, {}},
        {"port overflowing an int", "ftp://h:99999999999999999999/f", false, {}, {}, {}, 0, {}},
    };
    for (const auto &row : rows)
        QTest::newRow(row.pszTag) << row.baUrl << row.bOk << row.strUser << row.strPassword << row.strHost
                                  << (row.bOk ? row.iPort : 21) << row.strPath;
}

void TestFtpParsers::parseFtpUrl()
{
    QFETCH(QByteArray, url);
    QFETCH(bool, ok);
    // Each parse starts from the parts of a good URL: a failure must not leave them behind.
    T_FtpUrl st;
    QVERIFY(ParseFtpUrl("ftp://x:y@z:2100/w", st));
    QCOMPARE(ParseFtpUrl(url, st), ok);
    QTEST(st.strUser, "user");
    QTEST(st.strPassword, "password");
    QTEST(st.strHost, "host");
    QTEST(st.i32Port, "port");
    QTEST(st.strPath, "path");
    // The zero-terminated form the session hands over gives the same result.
    T_FtpUrl stC;
    QCOMPARE(ParseFtpUrl(url.constData(), stC), ok);
    QCOMPARE(stC.strHost, st.strHost);
    QCOMPARE(stC.strPath, st.strPath);
    // A session without a URL at all hands over a null pointer: refused like the empty text.
    if (url.isEmpty())
        QVERIFY(!ParseFtpUrl(static_cast<const char *>(nullptr), stC));
}

namespace
{
QList<T_FtpReply> Feed(CFtpReplyParser &parser, const QByteArray &ba, int iChunk = 1 << 30)
{
    QList<T_FtpReply> lst;
    for (int i = 0; i < ba.size(); i += iChunk) {
        parser.Append(ba.mid(i, iChunk));
        T_FtpReply st;
        while (parser.Next(st))
            lst << st;
    }
    return lst;
}

// "?" marks a malformed line.
QString Summary(const QList<T_FtpReply> &lst)
{
    QStringList lstOut;
    for (const T_FtpReply &st : lst)
        lstOut << (st.bMalformed ? QStringLiteral("?") : QString::number(st.i32Code)) + ' ' + st.strText;
    return lstOut.join('|');
}
} // namespace

void TestFtpParsers::replyLinesAndTheirBounds()
{
    // Lines split at every byte, bare LF endings, a multi-line greeting.
    const QByteArray ba = "220-Welcome\r\n220 ready\r\n331 Please specify the password.\n230 ok\r\n";
    for (int iChunk = 1; iChunk <= ba.size(); ++iChunk) {
        CFtpReplyParser parser;
        QCOMPARE(Summary(Feed(parser, ba, iChunk)),
                 QStringLiteral("220 Welcome\nready|331 Please specify the password.|230 ok"));
    }
    // Inner lines may begin with digits, even with another code or "211-": only "211 " ends it.
    CFtpReplyParser multi;
    QCOMPARE(
        Summary(Feed(multi, "211-Features:\r\n EPSV\r\n200 not the end\r\n211-still not\r\n211 End\r\n226 next\r\n")),
        QStringLiteral("211 Features:\n EPSV\n200 not the end\n211-still not\nEnd|226 next"));
    // Malformed lines are reported, not skipped (blank lines are); a bare code is a reply without text.
    CFtpReplyParser bad;
    QCOMPARE(Summary(Feed(bad, "\r\nhello there\r\n22 short\r\n220x\r\n220\r\n")),
             QStringLiteral("? hello there|? 22 short|? 220x|220 "));

    // A server that never sends a line end must not make the client buffer without limit.
    CFtpReplyParser parser;
    QList<T_FtpReply> lst = Feed(parser, "550 " + QByteArray(1024 * 1024, 'x'), 4096);
    QCOMPARE(lst.size(), 1);
    QCOMPARE(lst.at(0).i32Code, 550);
    QCOMPARE(lst.at(0).strText.size(), CFtpReplyParser::kMaxLine - 4);
    // The rest of the over-long line is dropped; the next line parses normally.
    lst = Feed(parser, "more junk\r\n200 ok\r\n", 7);
    QCOMPARE(lst.size(), 1);
    QCOMPARE(lst.at(0).i32Code, 200);
    // An endless multi-line reply keeps a bounded text as well.
    CFtpReplyParser endless;
    lst = Feed(endless, "211-start\r\n" + QByteArray(" a line of the feature list\r\n").repeated(20000) + "211 End\r\n",
               65536);
    QCOMPARE(lst.size(), 1);
    QVERIFY(lst.at(0).strText.size() <= CFtpReplyParser::kMaxText);
}

void TestFtpParsers::pasvEpsvSizeReplies_data()
{
    QTest::addColumn<char>("kind"); // 'p' PASV, 'e' EPSV, 's' SIZE
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<qint64>("value"); // port, or size
    // Bad numbers must fail the reply, never wrap into some other address or port.
    struct {
        char cKind;
        QString strText;
        bool bOk;
        QString strHost;
        qint64 i64Value;
    } const rows[] = {
        {'p', "Entering Passive Mode (192,168,1,20,156,64).", true, "192.168.1.20", 156 * 256 + 64},
        {'p', "=127,0,0,1,4,1", true, "127.0.0.1", 1025},
        {'p', "227 1,2 (10,0,0,1,0,21,7)", true, "10.0.0.1", 21},
        {'p', "(10,0,0,256,0,21)", false, "", 0},
        {'p', "(10,0,0,1,99999999999999999999999,21)", false, "", 0},
        {'p', "(10,0,0,1,21)", false, "", 0},
        {'p', "(10,0,0,1,0,0)", false, "", 0},
        {'e', "Entering Extended Passive Mode (|||6446|)", true, "", 6446},
        {'e', "ok (!!!21!)", true, "", 21},
        {'e', "(||||)", false, "", 0},
        {'e', "(|||65536|)", false, "", 0},
        {'e', "(|||123", false, "", 0},
        {'s', "1048576", true, "", 1048576},
        {'s', " 5 ", true, "", 5},
        {'s', "big", false, "", 0},
        {'s', "999999999999999999999999", false, "", 0},
    };
    for (const auto &row : rows)
        QTest::addRow("%c %s", row.cKind, qPrintable(row.strText))
            << row.cKind << row.strText << row.bOk << row.strHost << row.i64Value;
}

void TestFtpParsers::pasvEpsvSizeReplies()
{
    QFETCH(char, kind);
    QFETCH(QString, text);
    QString strHost;
    quint16 u16Port = 0;
    qint64 i64 = 0;
    const bool bOk = kind == 'p'   ? ParsePasvReply(text, strHost, u16Port)
                     : kind == 'e' ? ParseEpsvReply(text, u16Port)
                                   : ParseSizeReply(text, i64);
    QTEST(bOk, "ok");
    if (!bOk)
        return;
    QTEST(strHost, "host");
    QTEST(kind == 's' ? i64 : qint64(u16Port), "value");
}

QTEST_APPLESS_MAIN(TestFtpParsers)
#include "tst_ftpparsers.moc"
