// The peer of the host's start-up in bench_startup: a minimal Qt 6 MDI program that shows a window
// like the host's opening one, built from Qt's widgets alone, with the same widgets in the same places
// (bench_startup's probe lists both windows' widgets with EFV_FIRST_PICTURE_WIDGETS=1). A main window of
// the host's size with its three menus and an MDI area; in the area one sub-window of the screen's size
// holding what the screen shows: five panels (a frame with its client area each), a tool bar of five
// buttons with the screen's code, the branch and date with their labels, edits and search buttons, a
// tab page with a grid of six columns and a few rows, and a bar with a caption and a navigator's ten
// buttons. The screen's texts are in its font, Liberation Sans at 8.25 points (the host's face for the
// classic sans of its form definitions), the three captions of its definition that ask for it bold.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

namespace {

// A panel: a frame and its client area, as the screen's panels are shown.
QWidget* Panel(QWidget* parent, const QRect& bounds) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setGeometry(bounds);
    auto* client = new QWidget(frame);
    client->setGeometry(0, 0, bounds.width(), bounds.height());
    return client;
}

void Button(QWidget* parent, const char* caption, const QRect& bounds) {
    auto* b = new QToolButton(parent);
    b->setText(QString::fromLatin1(caption));
    b->setGeometry(bounds);
}

}  // namespace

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
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    form->setFont(font);
    font.setBold(true);
    QWidget* menu = Panel(form, QRect(0, 0, 561, 32));
    int x = 4;
    for (const char* caption : {"Incluir", "Confirmar", "Excluir", "Verificar", "Sair"}) {
        Button(menu, caption, QRect(x, 3, 25, 25));
        x += 27;
    }
    auto* code = new QLabel(QStringLiteral("EFV02600"), menu);
    code->setFont(font);
    code->setGeometry(500, 9, 52, 13);

    QWidget* branch = Panel(form, QRect(0, 32, 561, 65));
    auto* branchCaption = new QLabel(QStringLiteral("Filial"), branch);
    branchCaption->setFont(font);
    branchCaption->setGeometry(8, 8, 27, 13);
    (new QLineEdit(QStringLiteral("001"), branch))->setGeometry(8, 24, 55, 21);
    (new QLineEdit(QStringLiteral("Filial Centro"), branch))->setGeometry(66, 24, 326, 21);
    Button(branch, "...", QRect(394, 24, 21, 21));
    auto* dateCaption = new QLabel(QStringLiteral("Data "), branch);
    dateCaption->setFont(font);
    dateCaption->setGeometry(420, 8, 32, 13);
    auto* date = new QLineEdit(QStringLiteral("02/01/2027"), branch);
    date->setClearButtonEnabled(true);
    date->setGeometry(420, 24, 100, 21);
    Button(branch, "...", QRect(522, 24, 21, 21));

    auto* pages = new QTabWidget(form);
    pages->setGeometry(0, 97, 561, 275);
    auto* page = new QWidget;
    QWidget* sheet = Panel(page, QRect(0, 0, 553, 247));
    QWidget* scroll = Panel(sheet, QRect(3, 3, 547, 241));
    auto* grid = new QTableWidget(5, 6, scroll);
    grid->setGeometry(0, 0, 547, 241);
    grid->setHorizontalHeaderLabels({QStringLiteral("Serviço"), QStringLiteral("Descrição"), QStringLiteral("Efetivo"),
                                     QStringLiteral("Folga"), QStringLiteral("Férias"), QStringLiteral("Total")});
    int column = 0;
    for (int width : {91, 161, 69, 68, 69, 68}) grid->setColumnWidth(column++, width);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 6; ++c) grid->setItem(r, c, new QTableWidgetItem(QString::number(r * 6 + c)));
    pages->addTab(page, QStringLiteral("Efetivos do Planejamento"));

    QWidget* bar = Panel(form, QRect(0, 372, 561, 37));
    (new QLabel(QStringLiteral("Serviço"), bar))->setGeometry(8, 12, 200, 13);
    (new QLineEdit(QStringLiteral("Serviço 01"), bar))->setGeometry(8, 30, 146, 21);
    (new QLineEdit(grid->viewport()))->hide();  // the grid's cell editor, made and kept hidden
    (new QLabel(QStringLiteral("Consulta"), bar))->setGeometry(210, 12, 88, 13);
    auto* navigator = new QWidget(bar);
    navigator->setGeometry(316, 6, 240, 25);
    x = 0;
    for (const char* caption : {"|<", "<", ">", ">|", "+", "-", "^", "v", "x", "*"}) {
        Button(navigator, caption, QRect(x, 0, 24, 25));
        x += 24;
    }
    form->setWindowTitle(QStringLiteral("Efetivos"));
    QMdiSubWindow* sub = area->addSubWindow(form);
    sub->resize(569, 437);
    window.resize(1024, 700);
    window.show();
    sub->show();
    return app.exec();
}
