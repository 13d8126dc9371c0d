// The two parsers of untrusted FTP text: the device's URL and the server's replies.
#include "qftp/qftp/ftpreply.h"
#include "qftp/qftp/ftpurl.h"

#include <QtTest>

class TestFtpParsers : public QObject
{
    Q_OBJECT
private slots:
    void urlPatterns_data();
    void urlPatterns();
    void urlRejected_data();
    void urlRejected();
    void urlEndsAtZeroByteAndFailureLeavesPartsCleared();

    void replySplitAtEveryByte();
    void multiLineReplyEndsOnlyAtItsOwnCode();
    void malformedLinesAreReportedNotSkipped();
    void endlessLineStaysBounded();
    void pasvEpsvSizeReplies_data();
    void pasvEpsvSizeReplies();
};

void TestFtpParsers::urlPatterns_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");

    // A wrong pattern order would read "user:pass@host" as a host name and connect nowhere.
    QTest::newRow("user, password, host, port, path")
        << QByteArray("ftp://root:admk@192.168.1.20:2121/upgrade/fw.img") << "root"
        << "admk"
        << "192.168.1.20" << 2121 << "/upgrade/fw.img";
    QTest::newRow("host, port, path: no user") << QByteArray("ftp://10.0.0.7:21/log/messages") << ""
                                               << ""
                                               << "10.0.0.7" << 21 << "/log/messages";
    QTest::newRow("user, password, host, path: port 21") << QByteArray("ftp://u:p@10.0.0.7/a.bin") << "u"
                                                         << "p"
                                                         << "10.0.0.7" << 21 << "/a.bin";
    QTest::newRow("host and path only: port 21") << QByteArray("ftp://10.0.0.7/a.bin") << ""
                                                 << ""
                                                 << "10.0.0.7" << 21 << "/a.bin";
    QTest::newRow("scheme in any letter case") << QByteArray("FtP://10.0.0.7/a.bin") << ""
                                               << ""
                                               << "10.0.0.7" << 21 << "/a.bin";
    QTest::newRow("upper-case scheme") << QByteArray("FTP://h:1/x") << ""
                                       << ""
                                       << "h" << 1 << "/x";
    // The password may hold ':' and '/', the user may not hold ':'.
    QTest::newRow("password with colon and slash") << QByteArray("ftp://u:p:a/ss@h:33/f") << "u"
                                                   << "p:a/ss"
                                                   << "h" << 33 << "/f";
    QTest::newRow("path ends at the first blank") << QByteArray("ftp://h:21/fw.img trailing words") << ""
                                                  << ""
                                                  << "h" << 21 << "/fw.img";
    QTest::newRow("blank before the path") << QByteArray("ftp://h:21 /fw.img") << ""
                                           << ""
                                           << "h" << 21 << "/fw.img";
    QTest::newRow("host of 23 characters") << QByteArray("ftp://" + QByteArray(23, 'h') + "/f") << ""
                                           << "" << QString(23, QLatin1Char('h')) << 21 << "/f";
    QTest::newRow("user and password at their limits")
        << QByteArray("ftp://" + QByteArray(127, 'u') + ':' + QByteArray(127, 'p') + "@h/f")
        << QString(127, QLatin1Char('u')) << QString(127, QLatin1Char('p')) << "h" << 21 << "/f";
    QTest::newRow("path at its limit") << QByteArray("ftp://h/" + QByteArray(254, 'x')) << ""
                                       << ""
                                       << "h" << 21 << QStringLiteral("/") + QString(254, QLatin1Char('x'));
    QTest::newRow("UTF-8 path") << QByteArray("ftp://h/\xe5\x9b\xba\xe4\xbb\xb6.img") << ""
                                << ""
                                << "h" << 21 << QString::fromUtf8("/\xe5\x9b\xba\xe4\xbb\xb6.img");
}

void TestFtpParsers::urlPatterns()
{
    QFETCH(QByteArray, url);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, path);
    T_FtpUrl st;
    QVERIFY(ParseFtpUrl(url, st));
    QCOMPARE(st.strUser, user);
    QCOMPARE(st.strPassword, password);
    QCOMPARE(st.strHost, host);
    QCOMPARE(st.i32Port, port);
    QCOMPARE(st.strPath, path);
    // The zero-terminated form the session hands over gives the same parts.
    T_FtpUrl stC;
    QVERIFY(ParseFtpUrl(url.constData(), stC));
    QCOMPARE(stC.strHost, host);
    QCOMPARE(stC.strPath, path);
}

void TestFtpParsers::urlRejected_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("no scheme") << QByteArray("10.0.0.7/a.bin");
    QTest::newRow("other scheme") << QByteArray("http://10.0.0.7/a.bin");
    QTest::newRow("scheme only") << QByteArray("ftp://");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("host of 24 characters") << QByteArray("ftp://" + QByteArray(24, 'h') + "/f");
    QTest::newRow("host of 24 characters with port") << QByteArray("ftp://" + QByteArray(24, 'h') + ":21/f");
    QTest::newRow("user of 128 characters") << QByteArray("ftp://" + QByteArray(128, 'u') + ":p@h/f");
    QTest::newRow("password of 128 characters") << QByteArray("ftp://u:" + QByteArray(128, 'p') + "@h/f");
    // A cut path would store the image under another name.
    QTest::newRow("path of 256 characters") << QByteArray("ftp://h/" + QByteArray(255, 'x'));
    QTest::newRow("host without path") << QByteArray("ftp://10.0.0.7");
    QTest::newRow("empty host") << QByteArray("ftp:///a.bin");
    // A line break in a field would append FTP commands of the URL author's choosing.
    QTest::newRow("line break in the user") << QByteArray("ftp://a\r\nDELE x:p@h/f");
    QTest::newRow("port beyond 65535") << QByteArray("ftp://h:70000/f");
    QTest::newRow("port 0") << QByteArray("ftp://h:0/f");
    QTest::newRow("port overflowing an int") << QByteArray("ftp://h:99999999999999999999/f");
}

void TestFtpParsers::urlRejected()
{
    QFETCH(QByteArray, url);
    T_FtpUrl st;
    QVERIFY(!ParseFtpUrl(url, st));
}

void TestFtpParsers::urlEndsAtZeroByteAndFailureLeavesPartsCleared()
{
    T_FtpUrl st;
    // Device strings are cut at their zero byte; bytes after it belong to no field.
    QVERIFY(ParseFtpUrl(QByteArray("ftp://h:21/fw.img\0junk", 22), st));
    QCOMPARE(st.strPath, QStringLiteral("/fw.img"));
    QVERIFY(ParseFtpUrl("ftp://u:p@h:2100/x", st));
    QVERIFY(!ParseFtpUrl("ftp://" + QByteArray(30, 'h') + "/f", st));
    QVERIFY(st.strUser.isEmpty() && st.strPassword.isEmpty() && st.strHost.isEmpty() && st.strPath.isEmpty());
    QCOMPARE(st.i32Port, 21);
    QVERIFY(!ParseFtpUrl(static_cast<const char *>(nullptr), st));
}

namespace
{
QList<T_FtpReply> Feed(CFtpReplyParser &parser, const QByteArray &ba, int iChunk)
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
} // namespace

void TestFtpParsers::replySplitAtEveryByte()
{
    const QByteArray ba = "220-Welcome\r\n220 ready\r\n331 Please specify the password.\n230 ok\r\n";
    for (int iChunk = 1; iChunk <= ba.size(); ++iChunk) {
        CFtpReplyParser parser;
        const QList<T_FtpReply> lst = Feed(parser, ba, iChunk);
        QCOMPARE(lst.size(), 3);
        QCOMPARE(lst.at(0).i32Code, 220);
        QCOMPARE(lst.at(0).strText, QStringLiteral("Welcome\nready"));
        QCOMPARE(lst.at(1).i32Code, 331);
        QCOMPARE(lst.at(1).strText, QStringLiteral("Please specify the password."));
        QCOMPARE(lst.at(2).i32Code, 230);
    }
}

void TestFtpParsers::multiLineReplyEndsOnlyAtItsOwnCode()
{
    // Inner lines may begin with digits, even with another code or "211-": only "211 " ends it.
    CFtpReplyParser parser;
    const QList<T_FtpReply> lst =
        Feed(parser, "211-Features:\r\n EPSV\r\n200 not the end\r\n211-still not\r\n211 End\r\n226 next\r\n", 1000);
    QCOMPARE(lst.size(), 2);
    QCOMPARE(lst.at(0).i32Code, 211);
    QCOMPARE(lst.at(0).strText, QStringLiteral("Features:\n EPSV\n200 not the end\n211-still not\nEnd"));
    QCOMPARE(lst.at(1).i32Code, 226);
}

void TestFtpParsers::malformedLinesAreReportedNotSkipped()
{
    CFtpReplyParser parser;
    const QList<T_FtpReply> lst = Feed(parser, "\r\nhello there\r\n22 short\r\n220x\r\n220\r\n", 1000);
    QCOMPARE(lst.size(), 4);
    QVERIFY(lst.at(0).bMalformed);
    QCOMPARE(lst.at(0).strText, QStringLiteral("hello there"));
    QVERIFY(lst.at(1).bMalformed);
    QVERIFY(lst.at(2).bMalformed);
    // A bare code is a reply with no text.
    QVERIFY(!lst.at(3).bMalformed);
    QCOMPARE(lst.at(3).i32Code, 220);
}

void TestFtpParsers::endlessLineStaysBounded()
{
    // A server that never sends a line end must not make the client buffer without limit.
    CFtpReplyParser parser;
    const QByteArray baJunk(1024 * 1024, 'x');
    QList<T_FtpReply> lst = Feed(parser, "550 " + baJunk, 4096);
    QCOMPARE(lst.size(), 1);
    QCOMPARE(lst.at(0).i32Code, 550);
    QCOMPARE(lst.at(0).strText.size(), CFtpReplyParser::kMaxLine - 4);
    // The rest of the over-long line is dropped; the next line parses normally.
    lst = Feed(parser, "more junk\r\n200 ok\r\n", 7);
    QCOMPARE(lst.size(), 1);
    QCOMPARE(lst.at(0).i32Code, 200);
    // An endless multi-line reply keeps a bounded text as well.
    CFtpReplyParser multi;
    QByteArray baLines = "211-start\r\n";
    for (int i = 0; i < 20000; ++i)
        baLines += " a line of the feature list\r\n";
    lst = Feed(multi, baLines + "211 End\r\n", 65536);
    QCOMPARE(lst.size(), 1);
    QVERIFY(lst.at(0).strText.size() <= CFtpReplyParser::kMaxText);
}

void TestFtpParsers::pasvEpsvSizeReplies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<qint64>("value");

    QTest::newRow("pasv") << "pasv"
                          << "Entering Passive Mode (192,168,1,20,156,64)." << true << "192.168.1.20"
                          << qint64(156 * 256 + 64);
    QTest::newRow("pasv without parentheses") << "pasv"
                                              << "=127,0,0,1,4,1" << true << "127.0.0.1" << qint64(1025);
    QTest::newRow("pasv first run of six") << "pasv"
                                           << "227 1,2 (10,0,0,1,0,21,7)" << true << "10.0.0.1" << qint64(21);
    QTest::newRow("pasv number above 255") << "pasv"
                                           << "(10,0,0,256,0,21)" << false << "" << qint64(0);
    QTest::newRow("pasv huge number") << "pasv"
                                      << "(10,0,0,1,99999999999999999999999,21)" << false << "" << qint64(0);
    QTest::newRow("pasv five numbers") << "pasv"
                                       << "(10,0,0,1,21)" << false << "" << qint64(0);
    QTest::newRow("pasv port 0") << "pasv"
                                 << "(10,0,0,1,0,0)" << false << "" << qint64(0);
    QTest::newRow("epsv") << "epsv"
                          << "Entering Extended Passive Mode (|||6446|)" << true << "" << qint64(6446);
    QTest::newRow("epsv other delimiter") << "epsv"
                                          << "ok (!!!21!)" << true << "" << qint64(21);
    QTest::newRow("epsv no port") << "epsv"
                                  << "(||||)" << false << "" << qint64(0);
    QTest::newRow("epsv port too big") << "epsv"
                                       << "(|||65536|)" << false << "" << qint64(0);
    QTest::newRow("epsv unterminated") << "epsv"
                                       << "(|||123" << false << "" << qint64(0);
    QTest::newRow("size") << "size"
                          << "1048576" << true << "" << qint64(1048576);
    QTest::newRow("size with blanks") << "size"
                                      << " 5 " << true << "" << qint64(5);
    QTest::newRow("size not a number") << "size"
                                       << "big" << false << "" << qint64(0);
    QTest::newRow("size overflowing") << "size"
                                      << "999999999999999999999999" << false << "" << qint64(0);
}

void TestFtpParsers::pasvEpsvSizeReplies()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, host);
    QFETCH(qint64, value);
    if (kind == QLatin1String("pasv")) {
        QString strHost;
        quint16 u16Port = 0;
        QCOMPARE(ParsePasvReply(text, strHost, u16Port), ok);
        if (ok) {
            QCOMPARE(strHost, host);
            QCOMPARE(qint64(u16Port), value);
        }
    } else if (kind == QLatin1String("epsv")) {
        quint16 u16Port = 0;
        QCOMPARE(ParseEpsvReply(text, u16Port), ok);
        if (ok)
            QCOMPARE(qint64(u16Port), value);
    } else {
        qint64 i64 = -1;
        QCOMPARE(ParseSizeReply(text, i64), ok);
        if (ok)
            QCOMPARE(i64, value);
    }
}

QTEST_APPLESS_MAIN(TestFtpParsers)
#include "tst_ftpparsers.moc"
