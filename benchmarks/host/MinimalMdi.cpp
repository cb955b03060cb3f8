// The peer of the host's start-up in bench_startup: a minimal Qt 6 MDI program that shows a window
// comparable with the host's opening one, built from Qt's widgets alone. A main window of the host's size
// with its three menus and an MDI area, and in the area one sub-window of the screen's size holding what
// the screen shows: a tool bar of buttons with the screen's code, two labelled edits with their search
// buttons, a tab page with a grid of six columns and a few rows, and a bar with a caption and a
// navigator's buttons.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Efetivos - 001 Filial Centro"));
    auto* area = new QMdiArea(&window);
    window.setCentralWidget(area);
    window.menuBar()->addMenu(QStringLiteral("Telas"))->addAction(QStringLiteral("Efetivos"));
    QMenu* windows = window.menuBar()->addMenu(QStringLiteral("Janela"));
    windows->addAction(QStringLiteral("Cascata"));
    windows->addAction(QStringLiteral("Lado a lado"));
    windows->addAction(QStringLiteral("Fechar"));
    window.menuBar()->addMenu(QStringLiteral("Ajuda"))->addAction(QStringLiteral("Sobre"));

    auto* form = new QWidget;
    int x = 4;
    for (const char* caption : {"Incluir", "Confirmar", "Excluir", "Verificar", "Sair"}) {
        auto* b = new QToolButton(form);
        b->setText(QString::fromLatin1(caption));
        b->setGeometry(x, 4, 60, 24);
        x += 62;
    }
    (new QLabel(QStringLiteral("EFV02600"), form))->setGeometry(500, 8, 60, 16);
    (new QLabel(QStringLiteral("Filial"), form))->setGeometry(8, 40, 40, 16);
    (new QLineEdit(QStringLiteral("001"), form))->setGeometry(8, 58, 55, 21);
    (new QLineEdit(QStringLiteral("Filial Centro"), form))->setGeometry(66, 58, 326, 21);
    (new QPushButton(QStringLiteral("..."), form))->setGeometry(394, 58, 21, 21);
    (new QLabel(QStringLiteral("Data"), form))->setGeometry(420, 40, 40, 16);
    (new QLineEdit(QStringLiteral("02/01/2027"), form))->setGeometry(420, 58, 100, 21);
    (new QPushButton(QStringLiteral("..."), form))->setGeometry(522, 58, 21, 21);
    auto* pages = new QTabWidget(form);
    pages->setGeometry(0, 97, 561, 275);
    auto* grid = new QTableWidget(5, 6);
    grid->setHorizontalHeaderLabels({QStringLiteral("Serviço"), QStringLiteral("Descrição"), QStringLiteral("Efetivo"),
                                     QStringLiteral("Folga"), QStringLiteral("Férias"), QStringLiteral("Total")});
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 6; ++c) grid->setItem(r, c, new QTableWidgetItem(QString::number(r * 6 + c)));
    pages->addTab(grid, QStringLiteral("Efetivos do Planejamento"));
    (new QLabel(QStringLiteral("Serviço"), form))->setGeometry(8, 380, 200, 16);
    x = 320;
    for (const char* caption : {"|<", "<", ">", ">|", "+", "-", "^", "v", "x", "*"}) {
        auto* b = new QToolButton(form);
        b->setText(QString::fromLatin1(caption));
        b->setGeometry(x, 376, 24, 24);
        x += 24;
    }
    form->setWindowTitle(QStringLiteral("Efetivos"));
    QMdiSubWindow* sub = area->addSubWindow(form);
    sub->resize(569, 436);
    window.resize(1024, 700);
    window.show();
    sub->show();
    return app.exec();
}
