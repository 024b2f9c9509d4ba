#pragma once
// The variable-text dialog: the list of texts a text object shows, one for
// each element printed, built from a memo with Add, Remove and Pick Text and
// reordered by dragging.
#include <QDialog>
#include <QStringList>
#include <QTimer>

class QPlainTextEdit;
class QPushButton;
class TDragDropListBox;

class TVarTextForm : public QDialog {
    Q_OBJECT
public:
    TVarTextForm(QWidget* owner, const QStringList& customTexts);

    void SetLines(const QStringList& lines);
    QStringList Lines() const;

    // Add: enabled when the memo holds text; Remove: when a text of the list
    // is selected.
    void UpdateButtons();
    void AddBtnClick();
    void RemoveBtnClick();
    void PickTextBtnClick();

    QPlainTextEdit* TextMemo;
    QPushButton* AddBtn;
    QPushButton* RemoveBtn;
    QPushButton* PickTextBtn;
    TDragDropListBox* VarTextList;
    QTimer Timer; // 500 ms button refresh

private:
    QStringList m_customTexts;
};
