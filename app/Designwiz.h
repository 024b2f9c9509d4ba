#pragma once
// The design wizard: the first thing File > New shows. It asks whether to
// make a design from a template, a blank design on a layout or to open a
// file; for a template it takes the user through a category and template, a
// background picture and the texts that replace the template's placeholders
// (typed, or picked from the personal database), with a live preview of the
// filled template beside the pages. Its result is the caller's
// DesignWizardData.
//
// Templates lie in <program folder>/Template/Standard/<category>/*.cct (A4
// stock under "A4" in place of "Standard"); background pictures in
// <program folder>/Background/.
#include "Filler.h"
#include "Global.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class Card;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TGridPanel;
class TPDBForm;
class TPaintBox;
class TPickPicForm;
class QPainter;

class TDesignWizardForm : public QDialog {
    Q_OBJECT
public:
    // `data` (owned by the caller) receives the result; `metric` starts the
    // layout type on "A4". `folder` is where the Template and Background
    // folders and the personal database are; empty means the program folder.
    // With `reduceColor` (the option the Graphic tool follows too) a picked
    // background picture is reduced to 256 colours.
    TDesignWizardForm(QWidget* owner, DesignWizardData* data, bool metric, const QString& folder = QString(),
                      bool reduceColor = true);
    ~TDesignWizardForm() override;

    // The pages, in the order of the stack.
    QStackedWidget* Pages = nullptr;
    QWidget* OptionSheet = nullptr;
    QWidget* TemplateSheet = nullptr;
    QWidget* BackgroundSheet = nullptr;
    QWidget* AddressSheet = nullptr;
    QWidget* CardSheet = nullptr;
    QWidget* GreetingSheet = nullptr;
    QWidget* FinishSheet = nullptr;
    QLabel* TitleLabel = nullptr;

    // Step 1.
    QGroupBox* OptionRadioGroup = nullptr;
    QButtonGroup* OptionButtons = nullptr;   // ids 0..2
    QGroupBox* LayoutRadioGroup = nullptr;
    QButtonGroup* LayoutButtons = nullptr;   // 0 "Standard", 1 "A4"
    // Step 2.
    QComboBox* CategoryCombo = nullptr;
    QListWidget* TemplateList = nullptr;
    // Step 3.
    QListWidget* BackgroundList = nullptr;
    QPushButton* BackgroundBtn = nullptr;
    QPushButton* NoBackgroundBtn = nullptr;
    // Step 4, addresses.
    QWidget* AddressPanel = nullptr;
    QPlainTextEdit* AddressMemo = nullptr;
    QPushButton* GetAddressBtn = nullptr;
    QWidget* RetAddressPanel = nullptr;
    QPlainTextEdit* RetAddressMemo = nullptr;
    QPushButton* GetRetAddressBtn = nullptr;
    QPushButton* UpdateBtn = nullptr;
    // Step 4, business card.
    QLineEdit* CardNameEdit = nullptr;
    QLineEdit* CardCompanyEdit = nullptr;
    QLineEdit* CardTitleEdit = nullptr;
    QPlainTextEdit* CardAddressMemo = nullptr;
    QLineEdit* CardPhoneEdit = nullptr;
    QLineEdit* CardFaxEdit = nullptr;
    QLineEdit* CardEmailEdit = nullptr;
    QPlainTextEdit* CardUser1Memo = nullptr;
    QPlainTextEdit* CardUser2Memo = nullptr;
    QPlainTextEdit* CardUser3Memo = nullptr;
    QPlainTextEdit* CardUser4Memo = nullptr;
    QPushButton* GetCardDataBtn = nullptr;
    QPushButton* ClearCardBtn = nullptr;
    QPushButton* Update2Btn = nullptr;
    // Step 4, greeting card.
    QLineEdit* ToNameEdit = nullptr;
    QPushButton* GetToNameBtn = nullptr;
    QLineEdit* FromNameEdit = nullptr;
    QPushButton* GetFromNameBtn = nullptr;
    QPushButton* Update3Btn = nullptr;
    // The buttons under the pages.
    QPushButton* BackBtn = nullptr;
    QPushButton* NextBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    // The preview of the filled template, hidden while there is none.
    TGridPanel* PreviewCardPanel = nullptr;

    // Shows the personal database to pick a person; true on its OK. Tests
    // put their own in its place.
    std::function<bool(TPDBForm& form)> ExecPersonalDatabase;
    // Shows the picture dialog for a background; true on its OK. Tests put
    // their own in its place.
    std::function<bool(TPickPicForm& form)> ExecPickPicture;

    // The state the pages work on.
    QString TemplateRoot() const { return m_templateRoot; }
    QString BackgroundFolder() const { return m_backgroundFolder; }
    int PreviewZoom() const { return m_previewZoom; }
    bool HasBackground() const { return m_background; }
    // The preview design, or null while none is built.
    ::Card* PreviewCard() const { return m_previewCard.get(); }

    // Event handlers.
    void FormCreate();
    void NextBtnClick();
    void BackBtnClick();
    void CategoryComboChange();
    void TemplateListClick();
    void BackgroundListClick();
    void BackgroundBtnClick();
    void NoBackgroundBtnClick();
    void GetAddressBtnClick();
    void GetRetAddressBtnClick();
    void GetCardDataBtnClick();
    void ClearCardBtnClick();
    void GetToNameBtnClick();
    void GetFromNameBtnClick();
    // Reads the data from the controls and rebuilds the preview.
    void UpdateBtnClick();
    // Draws one object of the preview.
    void WizardPreviewPaint(TPaintBox* box, QPainter& p);

private:
    void buildControls();
    // Sizes the form, the pages and the buttons to at least what they need.
    void placeControls();
    void showPage(QWidget* page);
    void fillCategories();
    void fillTemplates();
    void fillBackgrounds();
    void updateBackgroundFlag();
    void rebuildPreview();
    void freePreview();
    // Opens the personal database; true when a person was picked.
    bool pickPerson(const std::function<void(TPDBForm& form)>& take);

    DesignWizardData* m_data;
    QString m_folder;
    bool m_reduceColor = true;
    QString m_templateRoot;
    QString m_backgroundFolder;
    std::unique_ptr<::Card> m_previewCard;
    int m_previewZoom = 100;
    bool m_background = false;
};
