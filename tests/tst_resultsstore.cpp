// ctest-timeout: 120
// The results store on SQLite: the schema brought up from an older version, two processes
// recording into one file at once, the hash chain and the protocols checked by
// "voltadesk-run results --verify", and the listings of "voltadesk-run results".
#include "commandlinerun.h"
#include "filepermissionsenforced.h"
#include "recordhash.h"
#include "resultsstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {

const char *const writerVariable = "VOLTADESK_TEST_WRITER";

struct Invocation
{
    int status = -1;
    QString out;
    QString err;
};

Invocation results(const QStringList &arguments)
{
    Invocation result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.status = CommandLineRun::run(QStringList{"results"} + arguments, out, err);
    return result;
}

ResultsLocation sqlite(const QString &file)
{
    ResultsLocation location;
    location.file = file;
    return location;
}

// A run of one procedure on module serial with two points; protocol is optional.
RunRecord sampleRun(const QString &serial, const QString &procedure, const QString &started,
                    const QString &protocol = QString())
{
    RunRecord run;
    run.started = started;
    run.ended = started;
    run.station = QStringLiteral("station-1");
    run.serial = serial;
    run.identity = QStringLiteral("Korvalis,RVKA5630,%1,1.3").arg(serial);
    run.procedure = procedure;
    run.result = QStringLiteral("pass");
    run.outcome = QStringLiteral("все точки \"норма\"");
    run.references.append(
        {"multimeter", "/dev/ttyACM0", "GEW-1", "GDM-8341", "C-1", "2099-01-01", "valid"});
    run.points.append({1, "0.1", "0.1001;0.0999", "-0.1;0.2", "0.015", "норма", {}});
    run.points.append({2, "40", "40.01;40.02", "-10;10", "0.06", "норма", {}});
    if (!protocol.isEmpty()) {
        QFile file(protocol);
        file.open(QIODevice::WriteOnly);
        file.write("<html>protocol of " + serial.toUtf8() + "</html>");
        file.close();
        run.protocol = protocol;
        file.open(QIODevice::ReadOnly);
        run.protocolSha256 = RecordHash::ofBytes(file.readAll());
    }
    return run;
}

bool sql(const QString &file, const QStringList &statements)
{
    bool done = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "edit");
        db.setDatabaseName(file);
        done = db.open();
        for (const QString &statement : statements)
            done = done && QSqlQuery(db).exec(statement);
        db.close();
    }
    QSqlDatabase::removeDatabase("edit");
    return done;
}

// The child process's part of the concurrency test: "file,count,serial", count records one
// after another.
int write(const QString &task)
{
    const QString file = task.section(',', 0, 0);
    const int count = task.section(',', 1, 1).toInt();
    for (int i = 0; i < count; ++i) {
        ResultsStore store(sqlite(file));
        RunRecord run = sampleRun(task.section(',', 2, 2), "vdc", "2026-12-08T10:00:00.000Z");
        if (!store.open() || !store.record(run)) {
            QTextStream(stderr) << store.error() << '\n';
            return 1;
        }
    }
    return 0;
}

} // namespace

class TestResultsStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // A store made by the first schema keeps its run and gains the later tables; a store
    // newer than the program is refused and left as it is.
    void migrations()
    {
        const QString file = dir.filePath("v1.sqlite");
        QVERIFY(sql(file,
                    {"CREATE TABLE schema_version (version INTEGER NOT NULL)",
                     "INSERT INTO schema_version VALUES (1)",
                     "CREATE TABLE runs (id BIGINT PRIMARY KEY, started TEXT NOT NULL, ended TEXT "
                     "NOT NULL, station TEXT, operator_name TEXT, program_version TEXT, resource "
                     "TEXT, identity TEXT, serial TEXT, procedure_key TEXT NOT NULL, result TEXT "
                     "NOT NULL, failing INTEGER, outcome TEXT, protocol TEXT, protocol_sha256 "
                     "TEXT, previous_hash TEXT, hash TEXT NOT NULL)",
                     "CREATE TABLE points (run_id BIGINT NOT NULL REFERENCES runs(id), idx INTEGER "
                     "NOT NULL, set_value TEXT, measured TEXT, error TEXT, tolerance TEXT, verdict "
                     "TEXT, PRIMARY KEY (run_id, idx))",
                     "INSERT INTO runs (id, started, ended, serial, procedure_key, result, hash) "
                     "VALUES (1, '2025-01-01T00:00:00Z', '2025-01-01T00:01:00Z', '0042', 'vdc', "
                     "'pass', 'h')",
                     "INSERT INTO points VALUES (1, 1, '0.1', '0.1', '0', '0.015', 'норма')"}));
        {
            ResultsStore store(sqlite(file));
            QVERIFY2(store.open(), qPrintable(store.error()));
            const QVector<RunRecord> runs = store.runs(RunFilter(), true);
            QCOMPARE(runs.size(), 1);
            QCOMPARE(runs.first().points.first().tolerance, QStringLiteral("0.015"));
            RunRecord next = sampleRun("0042", "vdc", "2026-01-01T00:00:00Z");
            QVERIFY2(store.record(next), qPrintable(store.error()));
            QCOMPARE(next.id, qint64(2));
            QCOMPARE(next.previousHash, QStringLiteral("h"));
        }
        QVERIFY(sql(file, {"UPDATE schema_version SET version = 99"}));
        QFile before(file);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        ResultsStore newer(sqlite(file));
        QVERIFY(!newer.open());
        QVERIFY2(newer.error().contains("схема 99"), qPrintable(newer.error()));
        before.seek(0);
        QCOMPARE(before.readAll(), bytes);
    }

    // Two processes recording 60 runs each into one file at once: all 120 arrive, numbered
    // 1 to 120, and the chain holds.
    void twoProcessesAtOnce()
    {
        const QString file = dir.filePath("shared.sqlite");
        QProcess writers[2];
        for (int i = 0; i < 2; ++i) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(writerVariable, QStringLiteral("%1,60,S%2").arg(file).arg(i));
            writers[i].setProcessEnvironment(environment);
            writers[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writers[i].start(QCoreApplication::applicationFilePath(), QStringList());
        }
        for (QProcess &writer : writers) {
            QVERIFY(writer.waitForFinished(60000));
            QCOMPARE(writer.exitCode(), 0);
        }
        ResultsStore store(sqlite(file));
        QVERIFY(store.open());
        const QVector<RunRecord> runs = store.runs(RunFilter(), true);
        QCOMPARE(runs.size(), 120);
        QCOMPARE(runs.last().id, qint64(120));
        int fromFirst = 0;
        for (const RunRecord &run : runs)
            fromFirst += run.serial == "S0" ? 1 : 0;
        QCOMPARE(fromFirst, 60);
        qputenv("VOLTADESK_RESULTS", file.toUtf8());
        const Invocation verified = results({"--verify"});
        QCOMPARE(verified.status, 0);
        QCOMPARE(verified.out, QStringLiteral("записей: 120, цепочка и протоколы не изменены\n"));
    }

    // --verify names the first record or protocol that changed: an edited point, an edited
    // run, a run taken out of the chain, an edited protocol; a protocol written over by a
    // later run of the same path is that run's and is checked against it alone.
    void verifyFindsChanges_data()
    {
        QTest::addColumn<QStringList>("edit");
        QTest::addColumn<bool>("editProtocol");
        QTest::addColumn<QString>("named");
        QTest::newRow("intact") << QStringList() << false << QString();
        QTest::newRow("point's error")
            << QStringList{"UPDATE points SET error = '0;0' WHERE run_id = 2 AND idx = 2"} << false
            << "запись 2 изменена или предыдущая удалена\n";
        QTest::newRow("run's verdict")
            << QStringList{"UPDATE runs SET result = 'pass', failing = 0 WHERE id = 3"} << false
            << "запись 3 изменена или предыдущая удалена\n";
        QTest::newRow("run removed")
            << QStringList{"DELETE FROM run_references WHERE run_id = 2",
                           "DELETE FROM points WHERE run_id = 2", "DELETE FROM runs WHERE id = 2"}
            << false << "запись 3 изменена или предыдущая удалена\n";
        QTest::newRow("protocol") << QStringList() << true << "протокол %1 (запись 4) изменён\n";
    }

    void verifyFindsChanges()
    {
        QFETCH(QStringList, edit);
        QFETCH(bool, editProtocol);
        QFETCH(QString, named);
        const QString file = dir.filePath(QTest::currentDataTag() + QStringLiteral(".sqlite"));
        const QString protocol = dir.filePath(QTest::currentDataTag() + QStringLiteral(".html"));
        {
            ResultsStore store(sqlite(file));
            QVERIFY(store.open());
            RunRecord runs[] = {sampleRun("0042", "vdc", "2026-01-01T00:00:00Z", protocol),
                                sampleRun("0042", "vdc", "2026-02-01T00:00:00Z"),
                                sampleRun("0043", "idc", "2026-03-01T00:00:00Z"),
                                sampleRun("0042", "vdc", "2026-04-01T00:00:00Z", protocol)};
            runs[2].result = "fail";
            runs[2].failing = 1;
            for (RunRecord &run : runs)
                QVERIFY2(store.record(run), qPrintable(store.error()));
        }
        QVERIFY(sql(file, edit));
        if (editProtocol) {
            QFile changed(protocol);
            QVERIFY(changed.open(QIODevice::Append));
            changed.write("<!-- -->");
        }
        qputenv("VOLTADESK_RESULTS", file.toUtf8());
        const Invocation verified = results({"--verify"});
        QCOMPARE(verified.status, named.isEmpty() ? 0 : 1);
        QCOMPARE(verified.err,
                 named.isEmpty() ? QString() : "voltadesk-run results: " + named.arg(protocol));
    }

    // The listings: runs narrowed by serial, procedure and start, their points, CSV and JSON.
    void listings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("by serial and procedure")
            << QStringList{"--serial", "0042", "--procedure", "vdc"}
            << QStringList{"1\t2026-01-01T00:00:00Z\t2026-01-01T00:00:00Z\t0042\tvdc\tpass\t0\tвсе "
                           "точки \"норма\"\t\tstation-1\t",
                           "3\t2026-03-01T00:00:00Z\t2026-03-01T00:00:00Z\t0042\tvdc\tpass\t0\tвсе "
                           "точки \"норма\"\t\tstation-1\t"};
        QTest::newRow("since, points")
            << QStringList{"--since", "2026-02-15", "--serial", "0042", "--points"}
            << QStringList{
                   "3\t0042\tvdc\t2026-03-01T00:00:00Z\t1\t0.1\t0.1001;0.0999\t-0.1;0.2\t0."
                   "015\tнорма\t",
                   "3\t0042\tvdc\t2026-03-01T00:00:00Z\t2\t40\t40.01;40.02\t-10;10\t0.06\tнорма\t"};
        QTest::newRow("csv") << QStringList{"--procedure", "idc", "--csv"}
                             << QStringList{"id,started,ended,serial,procedure,result,failing,"
                                            "outcome,protocol,station,operator",
                                            "2,2026-02-01T00:00:00Z,2026-02-01T00:00:00Z,0043,idc,"
                                            "pass,0,\"все точки \"\"норма\"\"\",,station-1,"};
        QTest::newRow("none") << QStringList{"--serial", "9999"} << QStringList();
    }

    void listings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, lines);
        const QString file = dir.filePath("listing.sqlite");
        if (!QFile::exists(file)) {
            ResultsStore store(sqlite(file));
            QVERIFY(store.open());
            RunRecord runs[] = {sampleRun("0042", "vdc", "2026-01-01T00:00:00Z"),
                                sampleRun("0043", "idc", "2026-02-01T00:00:00Z"),
                                sampleRun("0042", "vdc", "2026-03-01T00:00:00Z")};
            for (RunRecord &run : runs)
                QVERIFY(store.record(run));
        }
        qputenv("VOLTADESK_RESULTS", file.toUtf8());
        const Invocation listed = results(arguments);
        QCOMPARE(listed.status, 0);
        QCOMPARE(listed.out.split('\n', Qt::SkipEmptyParts), lines);
    }

    // A store that may only be read still lists.
    void readOnlyListing()
    {
        const QString file = dir.filePath("listing.sqlite");
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
        qputenv("VOLTADESK_RESULTS", file.toUtf8());
        Invocation listed;
        {
            FilePermissionsEnforced enforced;
            QVERIFY(enforced.active());
            listed = results({"--serial", "0043"});
        }
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY2(listed.status == 0, qPrintable(listed.err));
        QCOMPARE(listed.out.count('\n'), 1);
    }

    void jsonListing()
    {
        qputenv("VOLTADESK_RESULTS", dir.filePath("listing.sqlite").toUtf8());
        const Invocation listed = results({"--procedure", "idc", "--points", "--json"});
        const QStringList lines = listed.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        const QJsonObject point = QJsonDocument::fromJson(lines.last().toUtf8()).object();
        QCOMPARE(point.value("id").toInt(), 2);
        QCOMPARE(point.value("measured").toString(), QStringLiteral("40.01;40.02"));
        QCOMPARE(results({"--csv", "--json"}).status, 2);
    }

    // Where the records go, from the setting's text; a password is never taken from it.
    void locations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("file") << "/srv/results.sqlite" << false << "" << -1 << "" << true;
        QTest::newRow("server") << "postgresql://line@db.local:5433/results" << true << "db.local"
                                << 5433 << "results" << true;
        QTest::newRow("socket") << "postgresql://line@%2Frun%2Fpg/results" << true << "/run/pg"
                                << -1 << "results" << true;
        QTest::newRow("password") << "postgresql://line:secret@db.local/results" << true
                                  << "db.local" << -1 << "results" << false;
        QTest::newRow("no database")
            << "postgresql://line@db.local" << true << "db.local" << -1 << "" << false;
    }

    void locations()
    {
        QFETCH(QString, text);
        QFETCH(bool, postgres);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(bool, accepted);
        const ResultsLocation location = ResultsLocation::parse(text);
        QCOMPARE(location.postgres, postgres);
        QCOMPARE(location.host, host);
        QCOMPARE(location.port, port);
        QCOMPARE(location.database, database);
        QCOMPARE(location.problem.isEmpty(), accepted);
        QVERIFY(!location.display().contains("secret"));
    }

    // Unset, the store is the file in the user's data folder that the window and the runner
    // share, whatever the program's name.
    void defaultLocation()
    {
        qunsetenv("VOLTADESK_RESULTS");
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        const ResultsLocation location = ResultsLocation::configured();
        QVERIFY(!location.postgres);
        QCOMPARE(location.file, dir.filePath("data/Korvalis/voltaDesk/results.sqlite"));
        ResultsStore store(location);
        QVERIFY2(store.open(), qPrintable(store.error()));
        QVERIFY(QFile::exists(location.file));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(writerVariable))
        return write(qEnvironmentVariable(writerVariable));
    TestResultsStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resultsstore.moc"
