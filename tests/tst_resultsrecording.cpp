// ctest-timeout: 240
// voltadesk-run records every procedure it runs on the simulated bench: the record holds the
// protocol's own texts and its hash, the calibration the values it stored in the module, an
// early end what was measured before it, and a store that cannot be written costs neither
// the procedure nor its protocol.
#include "commandlinerun.h"
#include "filepermissionsenforced.h"
#include "protocolfile.h"
#include "recordhash.h"
#include "resultsstore.h"
#include "runnerinvocation.h"
#include "rvka5630model.h"
#include "simlan.h"
#include "timefacility.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>

namespace {

const QString moduleAddress = QStringLiteral("127.0.0.2");
constexpr double speedup = 50.0;
const QString meterSerial = QStringLiteral("GEW-0417");
const QString loadSerial = QStringLiteral("EA-9000-31");

// A small file system of its own, mounted before any thread starts; empty when that failed.
QString smallDisk;

RunRecord stored(const QString &file, qint64 id)
{
    ResultsLocation location;
    location.file = file;
    ResultsStore store(location);
    if (!store.open())
        return RunRecord();
    for (const RunRecord &run : store.runs(RunFilter(), true))
        if (run.id == id)
            return run;
    return RunRecord();
}

// The bench's ports with a USB serial number on each instrument.
QByteArray portsWithSerials(const QString &ports)
{
    QStringList entries = ports.split(QLatin1Char(';'));
    for (QString &entry : entries)
        entry += QLatin1Char('|') + (entry.contains("GWinstek") ? meterSerial : loadSerial);
    return entries.join(QLatin1Char(';')).toUtf8();
}

} // namespace

class TestResultsRecording : public QObject
{
    Q_OBJECT

private:
    SimLan lan;
    SimModule *module = nullptr;
    Rvka5630Model *model = nullptr;
    QTemporaryDir dir;
    QString resource;
    QString storeFile;

    TimeFacility &time() { return TimeFacility::instance(); }

    void useStore(const QString &file)
    {
        storeFile = file;
        qputenv("VOLTADESK_RESULTS", file.toUtf8());
    }

    // One more run into the current store, recorded.
    bool recordsAgain()
    {
        const RunnerInvocation run =
            invokeRunner({resource, "--iac", dir.filePath("after.html"), "--json"});
        return run.json().value("record").toVariant().toLongLong() > 0;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        QVERIFY(dir.isValid());
        module = lan.addBenchModule(moduleAddress);
        QVERIFY(module);
        model = lan.rvka5630(moduleAddress);
        resource = SimBench::resourceName(moduleAddress);
        QFile references(dir.filePath("references.txt"));
        QVERIFY(references.open(QIODevice::WriteOnly));
        references.write(("# serial;model;certificate;due\n" + meterSerial +
                          ";GDM-8341;C-17;2099-12-31\n" + loadSerial +
                          ";EL 9000 B;C-18;2020-01-31\n")
                             .toUtf8());
        references.close();
        qputenv("VOLTADESK_REFERENCES", references.fileName().toUtf8());
    }

    void init()
    {
        time().setSpeedup(speedup);
        model->execute("CAL:VOLT:CLEAR\n");
        model->execute("CAL:SAVE\n");
        model->execute("*RST\n");
        lan.publishSerialPorts();
        qputenv("VOLTADESK_SERIAL_PORTS",
                portsWithSerials(qEnvironmentVariable("VOLTADESK_SERIAL_PORTS")));
        useStore(dir.filePath("results.sqlite"));
    }

    void cleanupTestCase() { time().setSpeedup(1.0); }

    // Each procedure's record against its protocol: every point's texts are cells of the
    // protocol's row, the verdicts and the failing count agree, the protocol's hash is that of
    // its bytes, and the instruments are the bench's with the register's say on them.
    void recordMatchesProtocol_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("useLoad");
        for (const char *option : {"vdc", "vdcn", "vac", "idc", "idcn", "iac"})
            QTest::newRow(option) << QString::fromLatin1(option) << (QByteArray(option) != "vdc");
    }

    void recordMatchesProtocol()
    {
        QFETCH(QString, option);
        QFETCH(bool, useLoad);
        const QString path = dir.filePath(option + ".html");
        const RunnerInvocation run = invokeRunner({resource, "--" + option, path, "--json"});
        QVERIFY2(run.status == 0 || run.status == 1, qPrintable(run.err));
        const qint64 id = run.json().value("record").toVariant().toLongLong();
        QVERIFY2(id > 0, qPrintable(run.out + run.err));
        const RunRecord record = stored(storeFile, id);
        QCOMPARE(record.procedure, option);
        QCOMPARE(record.resource, resource);
        QCOMPARE(record.identity, QStringLiteral("Korvalis,RVKA5630,0042,1.3"));
        QCOMPARE(record.serial, QStringLiteral("0042"));
        const QByteArray protocol = ProtocolFile::read(path);
        QCOMPARE(record.protocol, path);
        QCOMPARE(record.protocolSha256, RecordHash::ofBytes(protocol));

        const QVector<QStringList> rows = ProtocolFile::rows(protocol);
        QCOMPARE(record.points.size(), rows.size());
        int failing = 0;
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList &row = rows.at(i);
            const PointRecord &point = record.points.at(i);
            QCOMPARE(QString::number(point.index), row.first());
            QCOMPARE(point.setValue, row.at(1));
            QCOMPARE(point.verdict, row.last());
            QString limit = row.at(row.size() - 2);
            QCOMPARE(point.tolerance, limit.remove(QStringLiteral("±")));
            for (const QString &text : (point.measured + ';' + point.error).split(';'))
                QVERIFY2(!text.isEmpty() && row.contains(text), qPrintable(text));
            failing += row.last() == QStringLiteral("не норма") ? 1 : 0;
        }
        QCOMPARE(record.failing, failing);
        QCOMPARE(record.result, failing ? QStringLiteral("fail") : QStringLiteral("pass"));
        QCOMPARE(run.status, failing ? 1 : 0);

        QCOMPARE(record.references.size(), useLoad ? 2 : 1);
        for (const ReferenceRecord &reference : record.references) {
            const bool meter = reference.role == QStringLiteral("multimeter");
            QCOMPARE(reference.serialNumber, meter ? meterSerial : loadSerial);
            QCOMPARE(reference.status, meter ? QStringLiteral("valid") : QStringLiteral("expired"));
            QVERIFY(!reference.port.isEmpty());
        }
        // The expired load is told before the run.
        QCOMPARE(run.err.contains(QStringLiteral("срок поверки истёк 2020-01-31")), useLoad);
    }

    // The calibration leaves its trace: each point's set value, its readings and exactly the
    // value that went to the module.
    void calibrationRecorded()
    {
        module->transcript().clear();
        const RunnerInvocation run = invokeRunner({resource, "--autocal", "--json"});
        QCOMPARE(run.status, 0);
        const RunRecord record =
            stored(storeFile, run.json().value("record").toVariant().toLongLong());
        QCOMPARE(record.result, QStringLiteral("done"));
        const QVector<QByteArray> sent = module->transcript().startingWith("CAL:VOLT ");
        QCOMPARE(record.points.size(), 11);
        QCOMPARE(sent.size(), 11);
        for (int i = 0; i < 11; ++i) {
            const PointRecord &point = record.points.at(i);
            QCOMPARE(point.stored.toLatin1(), sent.at(i).mid(9).trimmed());
            QCOMPARE(point.measured.split(';').size(), 3);
        }
        QCOMPARE(record.points.first().setValue, QStringLiteral("0.08"));
    }

    // Stopped at the third point, the run is recorded as stopped with the two points it had.
    void earlyEndRecorded()
    {
        module->transcript().clear();
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [this, &poll] {
            if (module->transcript().startingWith("VOLT ").size() >= 4) {
                poll.stop();
                std::raise(SIGTERM);
            }
        });
        poll.start(5);
        const RunnerInvocation run =
            invokeRunner({resource, "--vdc", dir.filePath("stopped.html"), "--json"});
        QCOMPARE(run.status, 2);
        const RunRecord record =
            stored(storeFile, run.json().value("record").toVariant().toLongLong());
        QCOMPARE(record.result, QStringLiteral("stopped"));
        QCOMPARE(record.outcome, QStringLiteral("Поверка: остановлена оператором."));
        QCOMPARE(record.protocol, QString());
        QCOMPARE(record.points.size(), 2);
        QCOMPARE(record.points.at(1).setValue, QStringLiteral("1"));
    }

    // --require-references refuses a run with an instrument that is unregistered or past its
    // due date before anything is sent; without the option it only warns. Ports described
    // without a serial number, the older form, still work and count as unregistered.
    void referencesRequired_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("withSerials");
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QString>("warning");
        const QString expired = "voltadesk-run: нагрузка электронная (порт %1, серийный номер "
                                "EA-9000-31): срок поверки истёк 2020-01-31\n";
        const QString unknown = "voltadesk-run: мультиметр (порт %1, серийный номер не известен): "
                                "нет в реестре эталонов\n";
        QTest::newRow("expired load, required") << "iac" << true << true << false << expired;
        QTest::newRow("expired load, warned") << "iac" << true << false << true << expired;
        QTest::newRow("another procedure with the load")
            << "vdcn" << true << true << false << expired;
        QTest::newRow("valid meter, no load") << "vdc" << true << true << true << QString();
        QTest::newRow("no serial numbers") << "vdc" << false << true << false << unknown;
    }

    void referencesRequired()
    {
        QFETCH(QString, option);
        QFETCH(bool, withSerials);
        QFETCH(bool, required);
        QFETCH(bool, runs);
        QFETCH(QString, warning);
        if (!withSerials)
            lan.publishSerialPorts();
        const QString ports = qEnvironmentVariable("VOLTADESK_SERIAL_PORTS");
        const QString port =
            ports.section(';', warning.contains("нагрузка") ? 1 : 0).section('|', 0, 0);
        module->transcript().clear();
        const QString path = dir.filePath("references-" + option + ".html");
        QFile::remove(path);
        QStringList arguments{resource, "--" + option, path};
        if (required)
            arguments << "--require-references";
        const RunnerInvocation run = invokeRunner(arguments);
        QVERIFY2(run.err.startsWith(warning.arg(port)), qPrintable(run.err));
        QCOMPARE(run.err.contains("серийный номер"), !warning.isEmpty());
        if (runs) {
            QVERIFY(run.status == 0 || run.status == 1);
            QVERIFY(!ProtocolFile::rows(ProtocolFile::read(path)).isEmpty());
        } else {
            QCOMPARE(run.status, 2);
            QVERIFY(run.err.endsWith("voltadesk-run: эталонные средства измерений не "
                                     "подтверждены реестром\n"));
            QVERIFY(module->transcript().messages().isEmpty());
            QVERIFY(!QFile::exists(path));
        }
    }

    // A station without a register is not questioned, unless references are required.
    void noRegister()
    {
        const QByteArray kept = qgetenv("VOLTADESK_REFERENCES");
        qputenv("VOLTADESK_REFERENCES", dir.filePath("absent.txt").toUtf8());
        const QString path = dir.filePath("no-register.html");
        const RunnerInvocation warned = invokeRunner({resource, "--iac", path});
        const RunnerInvocation refused =
            invokeRunner({resource, "--iac", path, "--require-references", "--overwrite"});
        qputenv("VOLTADESK_REFERENCES", kept);
        QCOMPARE(warned.status, 0);
        QVERIFY2(!warned.err.contains("серийный номер"), qPrintable(warned.err));
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.startsWith("voltadesk-run: реестр эталонов не найден: " +
                                        dir.filePath("absent.txt") + "\n"),
                 qPrintable(refused.err));
    }

    // A store that cannot be written: the procedure runs, its protocol is written, the operator
    // is told why, and only --require-record turns it into exit status 2. A file that is not a
    // store is left exactly as it was.
    void faultsLoseNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("read-only folder") << "read-only folder";
        QTest::newRow("corrupt file") << "corrupt file";
        QTest::newRow("full disk") << "full disk";
        QTest::newRow("locked file") << "locked file";
        QTest::newRow("no password in the address") << "password";
    }

    void faultsLoseNothing()
    {
        QFETCH(QString, fault);
        QByteArray corrupt;
        std::unique_ptr<FilePermissionsEnforced> enforced;
        if (fault == "read-only folder") {
            QVERIFY(QDir(dir.path()).mkpath("locked"));
            QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
            useStore(dir.filePath("locked/results.sqlite"));
            enforced = std::make_unique<FilePermissionsEnforced>();
            QVERIFY(enforced->active());
        } else if (fault == "corrupt file") {
            useStore(dir.filePath("corrupt.sqlite"));
            corrupt = QByteArray("SQLite format 3") + QByteArray(4096, '\x5a');
            QFile file(storeFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(corrupt);
        } else if (fault == "full disk") {
            QVERIFY2(!smallDisk.isEmpty(), "no small file system for the test");
            useStore(smallDisk + "/results.sqlite");
            QCOMPARE(invokeRunner({resource, "--iac", dir.filePath("before-full.html")}).status, 0);
            QFile filler(smallDisk + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            while (filler.write(QByteArray(4096, '\0')) == 4096) {
            }
        } else if (fault == "locked file") {
            // Another program holds the write lock past the busy time-out.
            useStore(dir.filePath("locked.sqlite"));
            QCOMPARE(invokeRunner({resource, "--iac", dir.filePath("before-lock.html")}).status, 0);
            QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
            holder.setDatabaseName(storeFile);
            QVERIFY(holder.open());
            QVERIFY(QSqlQuery(holder).exec("BEGIN IMMEDIATE"));
        } else {
            qputenv("VOLTADESK_RESULTS", "postgresql://station:secret@127.0.0.1/results");
        }
        const QString path = dir.filePath("fault.html");
        QFile::remove(path);
        // A lock costs the busy time-out of 10 s each time: it is tried once.
        const QVector<bool> requirements =
            fault == "locked file" ? QVector<bool>{true} : QVector<bool>{false, true};
        for (const bool required : requirements) {
            QStringList arguments{resource, "--iac", path, "--json", "--overwrite"};
            if (required)
                arguments << "--require-record";
            const RunnerInvocation run = invokeRunner(arguments);
            QCOMPARE(run.status, required ? 2 : 0);
            QVERIFY(run.json().value("record").isNull());
            QVERIFY2(run.err.contains("voltadesk-run: результат не сохранён в хранилище: "),
                     qPrintable(run.err));
            QCOMPARE(ProtocolFile::rows(ProtocolFile::read(path)).size(), 1);
        }
        enforced.reset();
        if (fault == "locked file") {
            {
                QSqlDatabase holder = QSqlDatabase::database("holder");
                QSqlQuery(holder).exec("ROLLBACK");
                holder.close();
            }
            QSqlDatabase::removeDatabase("holder");
            QVERIFY2(recordsAgain(), "the store takes records again once the lock is gone");
        }
        if (!corrupt.isEmpty())
            QCOMPARE(ProtocolFile::read(storeFile), corrupt);
        if (fault == "full disk") {
            // Nothing of the failed records is left behind: the one run before, whole.
            QFile::remove(smallDisk + "/filler");
            QCOMPARE(stored(storeFile, 1).points.size(), 1);
            QCOMPARE(stored(storeFile, 2).id, qint64(0));
        }
    }
};

// A tmpfs of 512 KiB in a mount namespace of the test's own, where the user namespace that
// the tests run in allows it; it has to happen while the process has one thread.
int main(int argc, char *argv[])
{
    static char folder[] = "/tmp/voltadesk-small-disk-XXXXXX";
    if (unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && mkdtemp(folder) &&
        mount("tmpfs", folder, "tmpfs", 0, "size=512k") == 0)
        smallDisk = QString::fromLatin1(folder);
    QCoreApplication application(argc, argv);
    TestResultsRecording test;
    const int status = QTest::qExec(&test, argc, argv);
    if (!smallDisk.isEmpty()) {
        umount(folder);
        rmdir(folder);
    }
    return status;
}

#include "tst_resultsrecording.moc"
